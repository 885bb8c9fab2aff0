// The model's arithmetic, written once. Each evaluation of the model current
// (the checked one that throws at the failing operation, the unchecked one
// behind ModelCurrent's fast path, the fast search's probes and the
// benchmark's baseline) instantiates ComputeModelTerms with one of the two
// arithmetics below, so all of them round every step identically: the fast
// search is bit-exact against the plain scan because of this.
#pragma once

#include "core/cell_model.h"
#include "core/checked_math.h"

// The model's intermediate quantities for one terminal voltage and trial
// current, in the order they are formed.
struct TModelTerms {
    double RsI;    // V, Rs·I
    double Vd;     // V, diode voltage V − Rs·I
    double nkT;    // J, n·k·T
    double a;      // exponent argument q·Vd/(n·k·T)
    double e;      // ModelExp(a)
    double diode;  // A, (exp(a) − 1)·saturation current
    double shunt;  // A, Vd/Rsh
    double sum;    // A, diode + shunt
    double model;  // A, sum − Jph·S
};

// IEEE operations as the hardware performs them, without any check.
struct PlainArithmetic {
    static double Add(double x, double y) { return x + y; }
    static double Sub(double x, double y) { return x - y; }
    static double Mul(double x, double y) { return x * y; }
    static double Div(double x, double y) { return x / y; }
};

// The same operations, each throwing EZeroDivide, EOverflow or EInvalidOp
// where the hardware would signal.
struct CheckedArithmetic {
    static double Add(double x, double y) { return checked::Add(x, y); }
    static double Sub(double x, double y) { return checked::Sub(x, y); }
    static double Mul(double x, double y) { return checked::Mul(x, y); }
    static double Div(double x, double y) { return checked::Div(x, y); }
};

// The first steps of the model, up to the exponent argument: sets RsI, Vd,
// nkT and a of `t` for terminal voltage V (volt) and trial current I (A).
template <class Arithmetic>
inline void ComputeExponentArgument(const TCellParameters& p, double V, double I, TModelTerms& t)
{
    using A = Arithmetic;
    t.RsI = A::Mul(p.Rs, I);
    t.Vd = A::Sub(V, t.RsI);
    const double qVd = A::Mul(ElementaryCharge, t.Vd);
    const double nk = A::Mul(p.n, BoltzmannConstant);  // n·k first, then times T
    t.nkT = A::Mul(nk, p.T);
    t.a = A::Div(qVd, t.nkT);
}

// The last steps of the model, after the exponential: sets diode, shunt,
// sum and model of `t`, whose earlier terms are set.
template <class Arithmetic>
inline void FinishModelTerms(const TCellParameters& p, double SaturationCurrent, TModelTerms& t)
{
    using A = Arithmetic;
    const double expMinusOne = A::Sub(t.e, 1.0);
    t.diode = A::Mul(expMinusOne, SaturationCurrent);
    t.shunt = A::Div(t.Vd, p.Rsh);
    t.sum = A::Add(t.diode, t.shunt);
    const double photo = A::Mul(p.Jph, p.S);
    t.model = A::Sub(t.sum, photo);
}

// Returns every intermediate of the model current for terminal voltage V
// (volt) and trial current I (A). Every step is its own statement, so with
// CheckedArithmetic the first failing operation is the one that throws,
// whatever order the compiler gives function arguments.
template <class Arithmetic>
inline TModelTerms ComputeModelTerms(const TCellParameters& p, double SaturationCurrent, double V, double I)
{
    TModelTerms t;
    ComputeExponentArgument<Arithmetic>(p, V, I, t);
    t.e = ModelExp(t.a);
    FinishModelTerms<Arithmetic>(p, SaturationCurrent, t);
    return t;
}
