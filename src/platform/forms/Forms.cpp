#include "Forms.h"

#include "Dialogs.h"
#include "QtScheduler.h"
#include "FontProperties.h"
#include "StdCtrls.h"

#include "platform/rtl/ClassTable.h"
#include "platform/rtl/ExtCtrls.h"
#include "platform/rtl/SafeCall.h"
#include "platform/rtl/Streaming.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace vcl {

TApplication* Application = nullptr;

namespace {

class FormWidget : public QWidget {
public:
    explicit FormWidget(TForm& owner) : owner_(owner) {}

protected:
    // A click on the bare client area, outside every control.
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton)
            pressed_ = true;
        QWidget::mousePressEvent(e);
    }

    void mouseReleaseEvent(QMouseEvent* e) override
    {
        const bool click = pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
        if (e->button() == Qt::LeftButton)
            pressed_ = false;
        if (click)
            owner_.Click();
    }

    // Closing the main window ends the application, whatever else is open.
    void closeEvent(QCloseEvent* e) override
    {
        QWidget::closeEvent(e);
        if (e->isAccepted() && Application && Application->MainForm() == &owner_)
            Application->Terminate();
    }

    bool event(QEvent* e) override
    {
        const bool result = QWidget::event(e);
        if (e->type() == QEvent::Resize)
            owner_.ClientResized(size());
        // The window manager's frame is known only once the window is mapped.
        if (e->type() == QEvent::Move || e->type() == QEvent::Resize || e->type() == QEvent::Show)
            owner_.ApplyFrame();
        return result;
    }

private:
    TForm& owner_;
    bool pressed_ = false;
};

// A top-level window of ours that another client destroyed (XDestroyWindow):
// Qt does not notice, and a box gone that way would keep its owner blocked for
// good. A destroyed box is closed, so its owner is usable again; a destroyed
// main window ends the program as closing it does.
void WindowDestroyedOutside(WId id)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->testAttribute(Qt::WA_WState_Created) || w->internalWinId() != id)
            continue;
        if (Application && Application->MainForm() && Application->MainForm()->Widget() == w)
            Application->Terminate();
        else
            w->hide(); // a modal box's loop ends with it
        return;
    }
}

class DestroyedWindowWatch : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        // The X protocol's DestroyNotify as xcb hands it over.
        struct DestroyNotify {
            std::uint8_t responseType, pad;
            std::uint16_t sequence;
            std::uint32_t event, window;
        };
        constexpr std::uint8_t destroyNotify = 17;
        const auto* e = static_cast<const DestroyNotify*>(message);
        if ((e->responseType & 0x7f) != destroyNotify)
            return false;
        // Acted on after Qt has dealt with the event, not from inside its dispatch.
        QMetaObject::invokeMethod(
            qApp, [id = WId(e->window)] { WindowDestroyedOutside(id); }, Qt::QueuedConnection);
        return false;
    }
};

} // namespace

// ---- TForm ----

TForm::TForm(TOwner owner) : TWinControl(owner)
{
    auto* w = new FormWidget(*this);
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    SetWidget(w);
}

void TForm::SetBounds(int left, int top, int width, int height)
{
    TControl::SetBounds(left, top, width, height);
    boundsPending_ = true;
    appliedClient_ = QSize();
    ApplyFrame();
}

void TForm::ApplyFrame()
{
    QWidget* w = Widget();
    if (!w || !boundsPending_)
        return;
    // Someone else (the user, the window manager) sized the window since: theirs wins.
    if (appliedClient_.isValid() && w->isVisible() && w->size() != appliedClient_) {
        boundsPending_ = false;
        return;
    }
    const QMargins m = FrameMargins(w);
    const QSize client(std::max(1, Width() - m.left() - m.right()), std::max(1, Height() - m.top() - m.bottom()));
    if (w->size() != client)
        w->resize(client);
    const QPoint place = PlaceOnScreen(client.grownBy(m));
    if (w->frameGeometry().topLeft() != place)
        w->move(place); // a window's position is that of its frame
    if (w->isVisible())
        appliedClient_ = client;
    // Settled once the frame is known; without one, until somebody resizes.
    if (w->isVisible() && !m.isNull())
        boundsPending_ = false;
}

QPoint TForm::PlaceOnScreen(QSize outer) const
{
    if (position_ == TPosition::poScreenCenter)
        return CentreOnScreen(outer);
    // The stored place counts the screen's own pixels, as the desktop does;
    // Qt's scale factor enlarges the window, not the distance from the corner.
    const QPoint stored(Left(), Top());
    QScreen* screen = nullptr;
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect device(s->geometry().topLeft(), s->geometry().size() * s->devicePixelRatio());
        if (device.contains(stored)) {
            screen = s;
            break;
        }
    }
    if (!screen)
        screen = Widget()->screen();
    if (!screen)
        return stored;
    const QPoint origin = screen->geometry().topLeft(); // the same in device and logical pixels
    const QPoint place = origin + (QPointF(stored - origin) / screen->devicePixelRatio()).toPoint();
    const QRect area = screen->availableGeometry();
    // Moved in only as far as needed; when even that is not enough, the
    // top-left corner stays on the screen: the title bar and the first controls.
    return {std::max(area.left(), std::min(place.x(), area.right() + 1 - outer.width())),
            std::max(area.top(), std::min(place.y(), area.bottom() + 1 - outer.height()))};
}

QPoint TForm::CentreOnScreen(QSize outer) const
{
    const QScreen* screen = Widget()->screen();
    if (!screen)
        return {Left(), Top()};
    const QRect area = screen->availableGeometry();
    // A frame larger than the area keeps its top-left corner on it.
    return {area.left() + std::max(0, (area.width() - outer.width()) / 2),
            area.top() + std::max(0, (area.height() - outer.height()) / 2)};
}

void TForm::SetPosition(TPosition position)
{
    position_ = position;
    boundsPending_ = true;
    appliedClient_ = QSize();
    ApplyFrame();
}

QSize TForm::ScreenArea() const
{
    const QScreen* screen = Widget()->screen();
    return screen ? screen->availableGeometry().size() : QSize();
}

void TForm::SetColor(TColor color)
{
    color_ = color;
    QWidget* w = Widget();
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, ToQColor(color, w));
    w->setPalette(pal);
}

void TForm::SetFont(const TFont& font)
{
    font_ = font;
    ApplyFont();
}

void TForm::ApplyFont()
{
    if (Loading()) {
        fontPending_ = true;
        return;
    }
    QFont f = QApplication::font();
    const QString family = QString::fromStdString(font_.Name);
    // A face the desktop lacks falls back to the desktop's own sans font.
    if (!family.isEmpty() && QFontDatabase::families().contains(family))
        f.setFamily(family);
    if (font_.Height != 0)
        f.setPixelSize(std::abs(font_.Height));
    f.setBold(std::count(font_.Style.begin(), font_.Style.end(), "fsBold") > 0);
    f.setItalic(std::count(font_.Style.begin(), font_.Style.end(), "fsItalic") > 0);
    f.setUnderline(std::count(font_.Style.begin(), font_.Style.end(), "fsUnderline") > 0);
    f.setStrikeOut(std::count(font_.Style.begin(), font_.Style.end(), "fsStrikeOut") > 0);
    Widget()->setFont(f);
    if (!IsSystemColor(font_.Color) || font_.Color != clWindowText) {
        QPalette pal = Widget()->palette();
        pal.setColor(QPalette::WindowText, ToQColor(font_.Color, Widget()));
        Widget()->setPalette(pal);
    }
}

void TForm::CaptionChanged() { Widget()->setWindowTitle(QString::fromStdString(Caption())); }

void TForm::LoadFrom(const QString& resource)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        throw EReadError("cannot open the form description " + resource.toStdString());
    const QByteArray text = file.readAll();
    ReadComponent(std::string_view(text.constData(), static_cast<std::size_t>(text.size())), *this,
                  QFileInfo(resource).fileName().toStdString());
}

void TForm::Loaded()
{
    if (std::exchange(fontPending_, false))
        ApplyFont();
    ChainTabStops();
}

void TForm::DoCreate()
{
    if (onCreate_) {
        auto handler = onCreate_;
        SafeCall([&] { handler(this); });
    }
}

void TForm::Show()
{
    Widget()->show();
    ApplyFrame();
}

void TForm::Close() { Widget()->close(); }

namespace {
constexpr EnumName<TPosition> positions[] = {
    {"poDesigned", TPosition::poDesigned},
    {"poScreenCenter", TPosition::poScreenCenter},
};
} // namespace

const ClassInfo& TForm::Class()
{
    static const ClassInfo info = DeclareClass<TForm>({
        .name = "TForm",
        .properties = {
            Property("Color", &TForm::Color, &TForm::SetColor, clBtnFace, ColorNameOrNumber{}),
            Property("Position", &TForm::Position, &TForm::SetPosition, TPosition::poDesigned,
                     Enum(positions, "position")),
            Nested("Font", &TForm::Font, &TForm::SetFont, FontProperties),
            // The creation event always runs once the whole form is loaded.
            Fixed<TForm>("OldCreateOrder", Ident{"False"}, "False"),
            // The design metrics the stored layout was made at; Qt's own
            // high-DPI scaling does what rescaling from others would.
            Fixed<TForm>("PixelsPerInch", std::int64_t{96}, "96"),
            Fixed<TForm>("TextHeight", std::int64_t{13}, "13"),
        },
        .events = {Event("OnCreate", &TForm::SetOnCreate)},
    });
    return info;
}

// ---- TApplication ----

TApplication::TApplication(TOwner owner) : TComponent(owner)
{
    Application = this;
    title_ = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().toStdString();
    if (title_.empty())
        title_ = "curve";
    scheduler_ = std::make_unique<QtScheduler>();
    boxes_ = std::make_unique<BoxStack>();
    SetExceptionReporter([this](const std::exception& e) { ShowException(e); });
    InstallAccessibility();
    destroyWatch_ = std::make_unique<DestroyedWindowWatch>();
    QCoreApplication::instance()->installNativeEventFilter(destroyWatch_.get());
}

TApplication::~TApplication()
{
    if (QCoreApplication* core = QCoreApplication::instance())
        core->removeNativeEventFilter(destroyWatch_.get());
    SetExceptionReporter(nullptr);
    if (Application == this)
        Application = nullptr;
}

void TApplication::Initialize() { RegisterStandardClasses(); }

Scheduler* TApplication::TimerScheduler() const
{
    return timerScheduler_ ? timerScheduler_ : static_cast<Scheduler*>(scheduler_.get());
}

int TApplication::Run()
{
    if (!mainForm_)
        return 0;
    mainForm_->Show();
    return QApplication::exec();
}

void TApplication::Terminate() { QCoreApplication::quit(); }

String TApplication::ExceptionText(const String& message)
{
    String text = message;
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return text;
}

void TApplication::ShowException(const std::exception& e)
{
    const String text = ExceptionText(e.what());
    const auto* quoting = dynamic_cast<const Exception*>(&e);
    const String shown = quoting && quoting->QuoteLength() > 0
                             ? IsolateQuote(text, quoting->QuoteStart(), quoting->QuoteLength())
                             : ElideForBox(text);
    // Boxes opened from within boxes stay bounded.
    if (!boxes_->Show(BoxKind::Error, title_, shown, MainWindow()))
        std::fprintf(stderr, "%s: %s\n", title_.c_str(), text.c_str());
}

void RegisterStandardClasses()
{
    RegisterClass<TEdit>();
    RegisterClass<TButton>();
    RegisterClass<TSpeedButton>();
    RegisterClass<TTimer>();
}

} // namespace vcl
