// What the lab's pages share about their text boxes: the mark of a box that
// cannot be used, and what a page showed before typing in a box began.
#pragma once

#include <QLineEdit>
#include <QObject>

#include <optional>
#include <utility>

// Marks a box as one that cannot be used (the window's style sheet draws
// it), or clears the mark.
void MarkInvalid(QLineEdit* box, bool invalid);

// Keeps what a page showed before the typing in its boxes began. A box
// applies its text at every keystroke, so a text that is refused once typed
// whole ("-273.15") would otherwise leave the page showing what a keystroke
// on the way made of it ("-273.1") beside a message that the box cannot be
// used: the page shows the kept state again instead. Typing that ends
// (Enter, the focus leaving the box) and any change not typed keep what is
// shown.
template <class TState>
class TBeforeTyping {
public:
    // Watches a box; current returns the page's state as shown, which the
    // first keystroke keeps before its text is applied (textEdited comes
    // before textChanged).
    template <class F>
    void Watch(QLineEdit* box, QObject* context, F current)
    {
        QObject::connect(box, &QLineEdit::textEdited, context, [this, current] {
            if (!Kept)
                Kept.emplace(current());
            Typed = true;
        });
        QObject::connect(box, &QLineEdit::editingFinished, context, [this] { Kept.reset(); });
    }
    // Called first by the page's handler of a box's textChanged: a change
    // that was not typed lets go of the kept state.
    void Changed()
    {
        if (!Typed)
            Kept.reset();
        Typed = false;
    }
    // The state before the typing, while typing goes on.
    const std::optional<TState>& Before() const { return Kept; }
    // Lets go of the kept state: the page changed otherwise.
    void Forget() { Kept.reset(); }

private:
    std::optional<TState> Kept;
    bool Typed = false;
};
