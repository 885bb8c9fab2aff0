// PVsyst .PAN files: a module maker's description of one module for the
// PVsyst single-diode model. Read from the text form of PVsyst 6.8 and
// later: UTF-8 (a byte-order mark allowed), CRLF or LF line ends, key=value
// lines in blocks that nest by indentation, each block opened by a line
// whose next line is indented deeper and closed by an "End of …" line.
//
// Read (in the module's own block; Manufacturer, Model, Width and Height in
// its PVObject_Commercial block): NCelS, NCelP, NDiode, Technol, Isc, Voc, Imp,
// Vmp, muISC (mA/K), muVocSpec (mV/K), muPmpReq (%/K), RSerie, RShunt,
// Rp_0, Rp_Exp, Gamma, muGamma, D2MuTau, VBi. Every other key is passed
// over. Where the file leaves one out: NCelP 1, NDiode 0 (not known), Rp_0
// 4·RShunt, Rp_Exp 5.5, VBi 0.9 V, muGamma fitted to muPmpReq (0 without
// it), EgRef by the cell technology (1.5 eV CdTe, 1.03 eV CIS, 1.7 eV
// amorphous silicon, 1.121 eV otherwise); the area Width·Height (m) where
// both sides are given, else not known.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/module_texts.h"

// What a .PAN file says beyond the model's parameters.
struct TPanModule {
    TModuleDescription Description;  // the PVsyst model, IL_ref and I0_ref solved from Isc and Voc
    std::string Maker;               // Manufacturer; empty when not given
    std::string Technology;          // Technol as written ("mtSiMono"); empty when not given
    int CellsInParallel = 1;         // NCelP
    int BypassDiodes = 0;            // NDiode; 0 when not given
    double Isc, Voc, Imp, Vmp;       // the file's figures at 1000 W/m², 25 °C (A, V)
    bool MuGammaFitted = false;      // muGamma was not in the file: set from muPmpReq
};

// True when the bytes begin (after blanks and a byte-order mark) as a .PAN
// or another PVsyst component file does ("PVObject_"), or hold bytes no
// text holds (an old binary .PAN): the text goes to ReadPan, which names
// what it is.
bool LooksLikePan(std::string_view bytes);

// Reads a .PAN file's bytes; origin names it in messages. Throws
// EModuleDescriptionError naming origin (and the line where there is one)
// for a file that is not a .PAN module (another PVsyst component, an old
// binary .PAN from before 6.8, anything else), more than PanSizeLimit
// bytes, a block never closed or closed without being opened, a key given
// twice in one block (both lines named), a value that is not a number and
// a required key missing (named); EOutsideModel for values outside the
// model's domain and for Isc and Voc that no IL_ref and I0_ref fit.
TPanModule ReadPan(std::string_view bytes, const std::string& origin);

// The module's substrings as its bypass diodes share the cells: NDiode
// substrings of Ns/NDiode cells each; none where NDiode is not given or
// does not divide Ns.
std::vector<int> PanSubstrings(const TPanModule& pan);

// A .PAN file is a few kilobytes; beyond this it is not read.
inline constexpr std::size_t PanSizeLimit = 1 << 20;

// A line comparing the model's maximum-power point at 1000 W/m² and 25 °C
// with the file's Imp and Vmp ("… Pmp 545.1 W at 41.82 V, 13.03 A; the
// file's 545.0 W at 41.80 V, 13.04 A (+0.02 %)"). Throws what ModuleFigures
// throws.
std::string PanMaximumPowerNote(const TPanModule& pan);
