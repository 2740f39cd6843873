#pragma once
#include "platform/rtl/SysUtils.h"

#include <QPointer>
#include <vector>

class QMessageBox;
class QWidget;

namespace vcl {

class BoxStack;

// What a box needs from the program it shows for: the caption, the window a
// box falls back to when the user is in none, and the stack of open boxes.
// The application is one; a test brings its own.
class BoxHost {
public:
    virtual String BoxTitle() const = 0;
    virtual QWidget* MainWindow() const = 0; // null: none
    virtual BoxStack& Boxes() = 0;

protected:
    ~BoxHost() = default;
};

// A modal notice: the text, one OK button (Enter and Esc close it), no icon,
// captioned with the host's title, centred on the screen.
void ShowMessage(BoxHost& host, const String& text);

// Long texts are cut in the middle so a box always fits on the screen;
// never inside a character as shown (a surrogate pair, a letter and its marks).
String ElideForBox(const String& text, std::size_t maxChars = 300);

// What a box shows for a message quoting outside text at [quoteStart,
// quoteStart + quoteLength). A quote holding right-to-left text or a
// directional control is wrapped in directional isolates, so it cannot
// reorder the words around it; other quotes are left as they are. The quote
// is shortened first when the whole would be too long.
String IsolateQuote(const String& message, std::size_t quoteStart, std::size_t quoteLength,
                    std::size_t maxChars = 300);

enum class BoxKind { Notice, Error };

// The modal boxes, one per nesting level, each set up once and reused: a
// box opened while another is open goes one level up.
class BoxStack {
public:
    static constexpr int MaxDepth = 4;

    BoxStack();
    ~BoxStack();
    BoxStack(const BoxStack&) = delete;
    BoxStack& operator=(const BoxStack&) = delete;

    // Shows a box owned by the active window (else `mainWindow`) and returns
    // once it is closed; returns false without showing anything when
    // MaxDepth boxes are open.
    bool Show(BoxKind kind, const String& title, const String& text, QWidget* mainWindow = nullptr);
    int Depth() const { return depth_; }

private:
    std::vector<QPointer<QMessageBox>> boxes_;
    int depth_ = 0;
};

// Boxes for a program with no application: captioned "curve", owned by
// whatever window is active.
class LoneBoxes final : public BoxHost {
public:
    String BoxTitle() const override { return "curve"; }
    QWidget* MainWindow() const override { return nullptr; }
    BoxStack& Boxes() override { return boxes_; }

private:
    BoxStack boxes_;
};

} // namespace vcl
