#include "Dialogs.h"

#include "Controls.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cstdio>
#include <utility>

namespace vcl {

namespace {

constexpr char16_t ZeroWidthSpace = 0x200B;
constexpr const char* FirstStrongIsolate = "\u2068";
constexpr const char* PopDirectionalIsolate = "\u2069";

// A label wraps only where a line may break; a pasted number has no such
// place, and the box would grow past the screen. Long unbroken runs get an
// invisible break point every so many characters.
QString WithBreakPoints(const QString& text)
{
    constexpr int longestRun = 24;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    QString out;
    out.reserve(text.size() + text.size() / longestRun);
    qsizetype from = 0;
    int run = 0;
    for (qsizetype to = characters.toNextBoundary(); to > 0; to = characters.toNextBoundary()) {
        const QStringView character = QStringView(text).mid(from, to - from);
        // Only a run that goes on past the longest one gets a break point;
        // invisible format characters (isolates) take no room.
        if (character.front().category() != QChar::Other_Format && ++run > longestRun) {
            out += QChar(ZeroWidthSpace);
            run = 1;
        }
        out += character;
        from = to;
        lines.setPosition(to);
        if (lines.isAtBoundary())
            run = 0;
    }
    return out;
}

// Text that can turn the sentence round it: a right-to-left letter or a
// directional control (marks, embeddings, overrides, isolates).
bool NeedsIsolation(const QString& text)
{
    for (const char32_t c : text.toUcs4()) {
        if (c == 0x200E || c == 0x200F || c == 0x061C)
            return true;
        switch (QChar::direction(c)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirPDF:
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
        case QChar::DirPDI:
            return true;
        default:
            break;
        }
    }
    return false;
}

class ModalBox : public QMessageBox {
public:
    ModalBox()
    {
        // A dialog of its owner: no minimize button, it comes and goes with the owner.
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                       Qt::WindowCloseButtonHint);
        setTextFormat(Qt::PlainText); // outside text never turns into markup
        setStandardButtons(QMessageBox::Ok);
        setDefaultButton(QMessageBox::Ok);
        setEscapeButton(QMessageBox::Ok);
    }

    void Run(QWidget* owner, QMessageBox::Icon icon, const QString& title, const QString& text)
    {
        if (parentWidget() != owner)
            setParent(owner, windowFlags());
        if (this->icon() != icon)
            setIcon(icon); // lays the box out anew, so only when it changes
        setWindowTitle(title);
        setText(WithBreakPoints(text));
        const QPointer<QWidget> watched = owner;
        if (watched)
            watched->installEventFilter(this);
        do
            exec();
        while (std::exchange(showAgain_, false) && watched && watched->isVisible());
        if (watched)
            watched->removeEventFilter(this);
        // Without a window manager nobody gives the owner the keys back: they
        // would go nowhere. With one, asking changes nothing it would not do.
        QWidget* active = QApplication::activeWindow();
        if (watched && watched->isVisible() && (!active || active == this) &&
            QGuiApplication::platformName() == QLatin1String("xcb"))
            watched->activateWindow();
        // A closed box keeps its widgets but not its window, so it is gone
        // from the window list assistive tools read too.
        destroy();
    }

protected:
    // The owner cannot be used while the box is open, so bringing the owner
    // back brings the box back, whatever happened to it meanwhile.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::WindowActivate && isVisible() && (isMinimized() || !isActiveWindow())) {
            if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
                // A Wayland client can neither raise nor focus a window, nor
                // move it to where its owner went; shown anew, the box opens
                // by its owner and gets the keys. Run shows it again.
                showAgain_ = true;
                hide();
            } else {
                setWindowState(windowState() & ~Qt::WindowMinimized);
                raise();
                activateWindow();
            }
        }
        return QMessageBox::eventFilter(watched, e);
    }

    void showEvent(QShowEvent* e) override
    {
        QMessageBox::showEvent(e); // fixes the size
        CentreOnScreen();
    }

private:
    bool showAgain_ = false; // hidden only to be shown again by its owner

    void CentreOnScreen()
    {
        QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen();
        if (!screen)
            return;
        const QRect area = screen->availableGeometry();
        // The frame is known once a window is mapped; the owner's is the best guess.
        const QMargins m = parentWidget() ? FrameMargins(parentWidget()->window()) : QMargins();
        const QSize outer = size().grownBy(m);
        const int x = std::max(area.left(), area.left() + (area.width() - outer.width()) / 2);
        const int y = std::max(area.top(), area.top() + (area.height() - outer.height()) / 2);
        move(x, y); // a window's position is that of its frame
    }
};

// Boxes belong to the window the user is in; a box opened from a box to that
// box. Never to the box itself or one of its own: that would be a loop.
QWidget* OwnerFor(const QWidget* box, QWidget* main)
{
    const auto usable = [box](QWidget* w) {
        if (!w || !w->isVisible())
            return false;
        for (const QWidget* p = w; p; p = p->parentWidget())
            if (p == box)
                return false;
        return true;
    };
    for (QWidget* w : {QApplication::activeModalWidget(), QApplication::activeWindow(), main})
        if (usable(w))
            return w;
    return nullptr;
}

} // namespace

BoxStack::BoxStack() = default;

BoxStack::~BoxStack()
{
    // Upper boxes may be children of lower ones; QPointer notices.
    for (auto it = boxes_.rbegin(); it != boxes_.rend(); ++it)
        delete it->data();
}

bool BoxStack::Show(BoxKind kind, const String& title, const String& text, QWidget* mainWindow)
{
    if (depth_ >= MaxDepth)
        return false;
    const auto level = static_cast<std::size_t>(depth_);
    if (boxes_.size() <= level)
        boxes_.resize(level + 1);
    if (!boxes_[level])
        boxes_[level] = new ModalBox;
    auto* box = static_cast<ModalBox*>(boxes_[level].data());
    QWidget* owner = OwnerFor(box, mainWindow);
    ++depth_;
    struct Leave {
        int& d;
        ~Leave() { --d; }
    } leave{depth_};
    box->Run(owner, kind == BoxKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
             QString::fromStdString(title), QString::fromStdString(text));
    return true;
}

String ElideForBox(const String& text, std::size_t maxChars)
{
    const QString s = QString::fromStdString(text);
    if (static_cast<std::size_t>(s.size()) <= maxChars)
        return text;
    const auto keep = static_cast<qsizetype>(maxChars / 2);
    // Cut only between characters as the user sees them: never inside a
    // surrogate pair or between a letter and its combining marks.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, s);
    graphemes.setPosition(keep);
    const qsizetype head = graphemes.isAtBoundary() ? keep : std::max<qsizetype>(0, graphemes.toPreviousBoundary());
    graphemes.setPosition(s.size() - keep);
    const qsizetype tail = graphemes.isAtBoundary() ? s.size() - keep : graphemes.toNextBoundary();
    return (s.left(head) + QStringLiteral(" … ") + s.mid(tail)).toStdString();
}

String IsolateQuote(const String& message, std::size_t quoteStart, std::size_t quoteLength, std::size_t maxChars)
{
    quoteStart = std::min(quoteStart, message.size());
    quoteLength = std::min(quoteLength, message.size() - quoteStart);
    const String head = message.substr(0, quoteStart);
    const String tail = message.substr(quoteStart + quoteLength);
    const auto around = static_cast<std::size_t>(QString::fromStdString(head + tail).size());
    const std::size_t room = maxChars > around + 16 ? maxChars - around : 16;
    const String quoted = message.substr(quoteStart, quoteLength);
    const String quote = ElideForBox(quoted, room);
    // Plain values are shown exactly as the message has them.
    const bool isolate = NeedsIsolation(QString::fromStdString(quoted));
    const String shown = isolate ? FirstStrongIsolate + quote + PopDirectionalIsolate : quote;
    // Only a very long message around the quote is cut again.
    return ElideForBox(head + shown + tail, maxChars + 8);
}

void ShowMessage(BoxHost& host, const String& text)
{
    const String title = host.BoxTitle();
    if (!host.Boxes().Show(BoxKind::Notice, title, ElideForBox(text), host.MainWindow()))
        std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
}

} // namespace vcl
