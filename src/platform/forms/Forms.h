#pragma once
// TForm (a top-level window loaded from its stored description) and
// TApplication (the event loop, the main form, the default error report).
#include "Controls.h"
#include "Dialogs.h"

#include <QPoint>
#include <QSize>
#include <QString>
#include <memory>

class QAbstractNativeEventFilter;

namespace vcl {

class QtScheduler;

// Where a window opens: at its stored place, or centred on its screen.
enum class TPosition { poDesigned, poScreenCenter };

class TForm : public TWinControl {
    VCL_CLASS(TForm, TWinControl)

    explicit TForm(TOwner owner);

    // Left/Top place the outer frame, Width/Height are the outer size. A
    // window that would run off its screen there is moved onto it.
    void SetBounds(int left, int top, int width, int height) override;

    TColor Color() const { return color_; }
    void SetColor(TColor color);
    // The window's font, applied at once (while loading, once at the end).
    const TFont& Font() const { return font_; }
    void SetFont(const TFont& font);

    const TNotifyEvent& OnCreate() const { return onCreate_; }
    void SetOnCreate(TNotifyEvent h) { onCreate_ = std::move(h); }

    // Reads the stored description (a Qt resource path) into this form.
    void LoadFrom(const QString& resource);
    // Runs OnCreate; the application calls it once loading is done.
    void DoCreate();

    void Show();
    void Close();

    // A frame to assistive tools, not a filler.
    QAccessible::Role AccessibleRole() const override { return QAccessible::Window; }

    // Sizes the client area so the outer frame gets the stored size, once
    // the window manager's frame is known.
    void ApplyFrame();
    // Where a frame of this outer size goes: the stored position (in the
    // screen's device pixels) if it fits on its screen, or its centre.
    QPoint PlaceOnScreen(QSize outer) const;
    TPosition Position() const { return position_; }
    void SetPosition(TPosition position);
    // The part of the window's screen windows may take, in Qt's pixels.
    QSize ScreenArea() const;

protected:
    void Loaded() override;
    void CaptionChanged() override;

private:
    void ApplyFont();
    QPoint CentreOnScreen(QSize outer) const;

    TColor color_ = clBtnFace;
    TPosition position_ = TPosition::poDesigned;
    TFont font_;
    bool fontPending_ = false; // Font changed while loading
    TNotifyEvent onCreate_;
    bool boundsPending_ = false; // the stored outer size still has to be applied
    QSize appliedClient_;        // the client size we last set while visible
};

class TApplication : public TComponent, public BoxHost {
public:
    // Expects the QApplication to exist already. Made as a Root, so its forms
    // and their timers go while its clock still runs.
    explicit TApplication(TOwner owner);
    ~TApplication() override;

    void Initialize();

    // Creates a form of class T owned by the application, loads its stored
    // description and runs its OnCreate; the first form becomes the main form.
    template <typename T>
    void CreateForm(T*& ref)
    {
        auto* form = &Make<T>();
        ref = form;
        form->LoadFrom(QString::fromUtf8(T::Resource));
        if (!mainForm_)
            mainForm_ = form;
        form->DoCreate();
    }

    // Shows the main form and runs the event loop until it closes.
    int Run();
    void Terminate();

    TForm* MainForm() const { return mainForm_; }
    // Derived from the executable's file name.
    const String& Title() const { return title_; }
    void SetTitle(String t) { title_ = std::move(t); }

    // Timers of every form count down on the event loop, or on `scheduler`
    // once set (a hand-driven clock in tests); null goes back to the loop.
    Scheduler* TimerScheduler() const override;
    void SetTimerScheduler(Scheduler* scheduler) { timerScheduler_ = scheduler; }

    // The default error report: the message in an error box captioned with
    // the title. A full stop is added when the last character's code is above
    // that of '.' (so not after '.', '!', ')', a space, ...).
    void ShowException(const std::exception& e);
    static String ExceptionText(const String& message);

    // The modal boxes every notice and report goes through.
    BoxStack& Boxes() override { return *boxes_; }
    String BoxTitle() const override { return title_; }
    QWidget* MainWindow() const override { return mainForm_ ? mainForm_->Widget() : nullptr; }

private:
    String title_;
    TForm* mainForm_ = nullptr;
    std::unique_ptr<QtScheduler> scheduler_;
    Scheduler* timerScheduler_ = nullptr;
    std::unique_ptr<BoxStack> boxes_;
    std::unique_ptr<QAbstractNativeEventFilter> destroyWatch_; // windows other clients destroy
};

extern TApplication* Application;

// Registers the standard controls with the form reader.
void RegisterStandardClasses();

} // namespace vcl
