#pragma once
// TEdit, TButton, TSpeedButton over Qt widgets.
#include "Controls.h"

namespace vcl {

// One line of text. Every typed character goes through OnKeyPress first;
// text that arrives otherwise (pasted from the context menu) does not.
class TEdit : public TWinControl {
public:
    explicit TEdit(TComponent* owner);

    String Text() const;
    void SetText(const String& text);

    const TKeyPressEvent& OnKeyPress() const { return onKeyPress_; }
    void SetOnKeyPress(TKeyPressEvent handler) { onKeyPress_ = std::move(handler); }
    // Runs OnKeyPress at the layer's boundary; returns the character to use (0: none).
    TChar KeyPress(TChar key);

    static const ClassInfo& Class();
    const ClassInfo* ClassType() const override { return &Class(); }

private:
    TKeyPressEvent onKeyPress_;
};

// A push button: mouse, or Space while focused. Never default or cancel.
class TButton : public TWinControl {
public:
    explicit TButton(TComponent* owner);

    static const ClassInfo& Class();
    const ClassInfo* ClassType() const override { return &Class(); }
};

// A button that never takes the keyboard focus: mouse only, springs back.
class TSpeedButton : public TControl {
public:
    explicit TSpeedButton(TComponent* owner);

    static const ClassInfo& Class();
    const ClassInfo* ClassType() const override { return &Class(); }
};

} // namespace vcl
