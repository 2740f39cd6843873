#include "Controls.h"

#include <QAccessible>
#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QVariant>
#include <QWidget>
#include <utility>

namespace vcl {

QColor ToQColor(TColor color, const QWidget* context)
{
    if (IsSystemColor(color)) {
        const QPalette pal = context ? context->palette() : QApplication::palette();
        switch (color) {
        case clBtnFace: return pal.color(QPalette::Window);
        case clWindow: return pal.color(QPalette::Base);
        case clWindowText: return pal.color(QPalette::WindowText);
        default: return pal.color(QPalette::Window);
        }
    }
    return QColor(RedOf(color), GreenOf(color), BlueOf(color));
}

QMargins FrameMargins(const QWidget* window)
{
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

namespace {

// Each of our widgets carries its control, so the link goes with the widget,
// and the widget goes with its control.
constexpr char kControl[] = "vcl.control";

const TControl* ControlOf(const QObject* object)
{
    return static_cast<const TControl*>(object->property(kControl).value<void*>());
}

// A widget whose role and description come from its control, always current.
class DescribedWidget : public QAccessibleWidget {
public:
    DescribedWidget(QWidget* w, const TControl& control)
        : QAccessibleWidget(w, control.AccessibleRole()), control_(control)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Description) {
            const String description = control_.AccessibleDescription();
            if (!description.empty())
                return QString::fromStdString(description);
        }
        return QAccessibleWidget::text(t);
    }

private:
    const TControl& control_;
};

QAccessibleInterface* DescribedFactory(const QString&, QObject* object)
{
    auto* w = qobject_cast<QWidget*>(object);
    const TControl* control = ControlOf(object);
    if (!w || !control || control->AccessibleRole() == QAccessible::NoRole)
        return nullptr; // Qt's own interface for edit boxes, buttons, ...
    return new DescribedWidget(w, *control);
}

} // namespace

void InstallAccessibility()
{
    static bool installed = false;
    if (!std::exchange(installed, true))
        QAccessible::installFactory(DescribedFactory);
}

void TControl::AccessibleDescriptionChanged()
{
    if (widget_ && QAccessible::isActive()) {
        QAccessibleEvent e(widget_.data(), QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&e);
    }
}

TControl::TControl(TOwner owner) : TComponent(owner) {}

TControl::~TControl()
{
    // What the control owns went first, and their widgets with them.
    delete widget_.data();
}

void TControl::SetWidget(QWidget* widget)
{
    widget_ = widget;
    widget_->setObjectName(QString::fromStdString(Name()));
    widget_->setProperty(kControl, QVariant::fromValue(static_cast<void*>(this)));
}

void TControl::SetParent(TWinControl* parent)
{
    parent_ = parent;
    if (widget_) {
        widget_->setParent(parent && parent->Widget() ? parent->Widget() : nullptr);
        widget_->setGeometry(left_, top_, width_, height_);
        widget_->setVisible(visible_ && parent);
    }
}

void TControl::SetParentComponent(TComponent* parent)
{
    auto p = dynamic_cast<TWinControl*>(parent);
    if (!p)
        throw EReadError("a control must be placed inside a window control");
    SetParent(p);
    if (widget_)
        widget_->setObjectName(QString::fromStdString(Name()));
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    if (widget_ && parent_)
        widget_->setGeometry(left, top, width, height);
}

void TControl::SetCaption(String caption)
{
    caption_ = std::move(caption);
    CaptionChanged();
    UpdateAccessibleName();
}

void TControl::CaptionChanged()
{
    if (auto* button = qobject_cast<QAbstractButton*>(widget_.data()))
        button->setText(QString::fromStdString(caption_));
}

void TControl::SetAccessibleName(String name)
{
    accessibleName_ = std::move(name);
    UpdateAccessibleName();
}

void TControl::UpdateAccessibleName()
{
    if (widget_)
        widget_->setAccessibleName(QString::fromStdString(accessibleName_.empty() ? ShownName() : accessibleName_));
}

void TControl::SetVisible(bool visible)
{
    visible_ = visible;
    if (widget_ && parent_)
        widget_->setVisible(visible);
}

void TControl::Click()
{
    if (onClick_) {
        auto handler = onClick_;
        SafeCall([&] { handler(this); });
    }
}

namespace {
int Int(const PropValue& v)
{
    const auto i = AsInt(v);
    if (i < -1000000 || i > 1000000)
        throw EReadError("the value is out of range");
    return static_cast<int>(i);
}
} // namespace

const PropTable<TFont>& FontProperties()
{
    static const PropTable<TFont> table{
        // Qt picks glyphs per character; any charset name is accepted as stored.
        Prop<TFont>("Charset", [](TFont&, const PropValue& v) { AsIdent(v); }),
        Prop<TFont>("Color", [](TFont& f, const PropValue& v) { f.Color = AsColor(v); }),
        Prop<TFont>("Height",
                    [](TFont& f, const PropValue& v) {
                        const auto h = AsInt(v);
                        if (h < -1000 || h > 1000)
                            throw EReadError("the font height is out of range");
                        f.Height = static_cast<int>(h);
                    }),
        Prop<TFont>("Name", [](TFont& f, const PropValue& v) { f.Name = AsString(v); }),
        Prop<TFont>("Style",
                    [](TFont& f, const PropValue& v) {
                        for (const String& style : AsSet(v))
                            if (style != "fsBold" && style != "fsItalic" && style != "fsUnderline" &&
                                style != "fsStrikeOut")
                                throw EReadError("unknown font style " + style);
                        f.Style = AsSet(v);
                    }),
    };
    return table;
}

const ClassInfo& TControl::Class()
{
    static const ClassInfo info = DeclareClass<TControl>({
        .name = "TControl",
        .properties = {
            Prop<TControl>("Left", [](TControl& x, const PropValue& v) { x.SetBounds(Int(v), x.Top(), x.Width(), x.Height()); }),
            Prop<TControl>("Top", [](TControl& x, const PropValue& v) { x.SetBounds(x.Left(), Int(v), x.Width(), x.Height()); }),
            Prop<TControl>("Width", [](TControl& x, const PropValue& v) { x.SetBounds(x.Left(), x.Top(), Int(v), x.Height()); }),
            Prop<TControl>("Height", [](TControl& x, const PropValue& v) { x.SetBounds(x.Left(), x.Top(), x.Width(), Int(v)); }),
            Property("Caption", &TControl::Caption, &TControl::SetCaption),
            Property("Visible", &TControl::Visible, &TControl::SetVisible),
            Property("AccessibleName", &TControl::AccessibleName, &TControl::SetAccessibleName),
        },
        .events = {Event("OnClick", &TControl::SetOnClick)},
    });
    return info;
}

void TWinControl::SetTabStop(bool stop)
{
    tabStop_ = stop;
    if (Widget())
        Widget()->setFocusPolicy(stop ? Qt::StrongFocus : Qt::NoFocus);
}

const ClassInfo& TWinControl::Class()
{
    static const ClassInfo info = DeclareClass<TWinControl>({
        .name = "TWinControl",
        .properties = {
            Prop<TWinControl>("TabOrder", [](TWinControl& x, const PropValue& v) { x.SetTabOrder(Int(v)); }),
            Property("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop),
        },
    });
    return info;
}

} // namespace vcl
