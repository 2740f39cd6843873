#pragma once
// TEdit, TButton, TSpeedButton over Qt widgets.
#include "Controls.h"

namespace vcl {

// One line of text of any length. Every typed character goes through OnKeyPress first;
// text that arrives otherwise (pasted from the context menu) does not.
class TEdit : public TWinControl {
    VCL_CLASS(TEdit, TWinControl)

    explicit TEdit(TOwner owner);

    String Text() const;
    void SetText(const String& text);

    const TKeyPressEvent& OnKeyPress() const { return onKeyPress_; }
    void SetOnKeyPress(TKeyPressEvent handler) { onKeyPress_ = std::move(handler); }
    // Runs OnKeyPress at the layer's boundary; returns the character to use (0: none).
    TChar KeyPress(TChar key);

private:
    TKeyPressEvent onKeyPress_;
};

// A push button: mouse, or Space or Enter while focused. Never default or cancel.
class TButton : public TWinControl {
    VCL_CLASS(TButton, TWinControl)

    explicit TButton(TOwner owner);
};

// A button that never takes the keyboard focus: mouse only, springs back.
class TSpeedButton : public TControl {
    VCL_CLASS(TSpeedButton, TControl)

    explicit TSpeedButton(TOwner owner);
};

} // namespace vcl
