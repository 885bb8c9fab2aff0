// The model's arithmetic, written once. Each evaluation of the model current
// (the checked one that throws at the failing operation, the unchecked one
// behind ModelCurrent's fast path, the fast search's probes and the
// benchmark's baseline, the fast search's pairs of voltages) instantiates
// these templates with one of the two arithmetics below, so all of them
// round every step identically: the fast search is bit-exact against the
// plain scan because of this. The plain arithmetic also takes pairs of
// values (lane_pairs.h), one voltage per lane.
#pragma once

#include "core/cell_model.h"
#include "core/checked_math.h"

// The model's intermediate quantities for one terminal voltage and trial
// current (Value double), or a pair of them (Value TPair), in the order they
// are formed.
template <class Value>
struct TModelTermsOf {
    Value RsI;    // V, Rs·I
    Value Vd;     // V, diode voltage V − Rs·I
    double nkT;   // J, n·k·T, the same for every voltage
    Value a;      // exponent argument q·Vd/(n·k·T)
    Value e;      // ModelExp(a)
    Value diode;  // A, (exp(a) − 1)·saturation current
    Value shunt;  // A, Vd/Rsh
    Value sum;    // A, diode + shunt
    Value model;  // A, sum − Jph·S
};
using TModelTerms = TModelTermsOf<double>;

// IEEE operations as the hardware performs them, without any check; on
// doubles, or lane by lane where an operand is a pair (a double operand then
// goes to both lanes, exactly).
struct PlainArithmetic {
    template <class X, class Y>
    static auto Add(X x, Y y) { return x + y; }
    template <class X, class Y>
    static auto Sub(X x, Y y) { return x - y; }
    template <class X, class Y>
    static auto Mul(X x, Y y) { return x * y; }
    template <class X, class Y>
    static auto Div(X x, Y y) { return x / y; }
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
template <class Arithmetic, class Value>
inline void ComputeExponentArgument(const TCellParameters& p, Value V, Value I, TModelTermsOf<Value>& t)
{
    using A = Arithmetic;
    t.RsI = A::Mul(p.Rs, I);
    t.Vd = A::Sub(V, t.RsI);
    const Value qVd = A::Mul(ElementaryCharge, t.Vd);
    const double nk = A::Mul(p.n, BoltzmannConstant);  // n·k first, then times T
    t.nkT = A::Mul(nk, p.T);
    t.a = A::Div(qVd, t.nkT);
}

// The last steps of the model, after the exponential: sets diode, shunt,
// sum and model of `t`, whose earlier terms are set.
template <class Arithmetic, class Value>
inline void FinishModelTerms(const TCellParameters& p, double SaturationCurrent, TModelTermsOf<Value>& t)
{
    using A = Arithmetic;
    const Value expMinusOne = A::Sub(t.e, 1.0);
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
