#include "StdCtrls.h"

#include "platform/rtl/ClassTable.h"
#include "platform/rtl/SafeCall.h"

#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <limits>

namespace vcl {

namespace {

// The character a key press types, as a Windows edit box would receive it:
// Ctrl+letter gives its control code, Backspace/Enter/Esc give 8/13/27, and
// keys that only move or delete (arrows, Home, Delete, ...) type nothing.
QString TypedText(const QKeyEvent* e)
{
    const auto mods = e->modifiers();
    const int key = e->key();
    if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier) && key >= Qt::Key_A && key <= Qt::Key_Z)
        return QString(QChar(key - Qt::Key_A + 1));
    switch (key) {
    case Qt::Key_Backspace: return QStringLiteral("\b");
    case Qt::Key_Return:
    case Qt::Key_Enter: return QStringLiteral("\r");
    case Qt::Key_Escape: return QString(QChar(27));
    case Qt::Key_Delete: return {};
    default: break;
    }
    if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return {}; // shortcuts such as Ctrl+Left type nothing
    return e->text();
}

// Runs each UTF-16 unit through the filter; a pair loses both halves if either is refused.
QString Filter(TEdit& edit, const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            const TChar hi = edit.KeyPress(c.unicode());
            const TChar lo = edit.KeyPress(text[i + 1].unicode());
            if (hi && lo) {
                out += QChar(hi);
                out += QChar(lo);
            }
            ++i;
            continue;
        }
        if (const TChar k = edit.KeyPress(c.unicode()))
            out += QChar(k);
    }
    return out;
}

class EditWidget : public QLineEdit {
public:
    explicit EditWidget(TEdit& owner) : owner_(owner)
    {
        setMaxLength(std::numeric_limits<int>::max()); // no limit: pasted text is kept whole
    }

protected:
    // The key filter swallows Ctrl+letter, so the menu must not offer those
    // shortcuts; its own entries still work.
    void contextMenuEvent(QContextMenuEvent* e) override
    {
        QMenu* menu = createStandardContextMenu();
        for (QAction* a : menu->actions())
            a->setText(a->text().section(QLatin1Char('\t'), 0, 0)); // "&Copy\tCtrl+C"
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(e->globalPos());
    }

    void keyPressEvent(QKeyEvent* e) override
    {
        // Alt and Super make shortcuts, never characters (a Windows edit box
        // gets no character for them either); the line edit would type the key's text.
        if (e->modifiers() & (Qt::AltModifier | Qt::MetaModifier)) {
            e->ignore();
            return;
        }
        const QString typed = TypedText(e);
        if (typed.isEmpty()) {
            QLineEdit::keyPressEvent(e);
            return;
        }
        const QString kept = Filter(owner_, typed);
        if (kept == typed) {
            QLineEdit::keyPressEvent(e); // unchanged: let the box act on the key as usual
            return;
        }
        e->accept();
        for (const QChar c : kept)
            Type(c);
    }

    void inputMethodEvent(QInputMethodEvent* e) override
    {
        if (e->commitString().isEmpty()) {
            QLineEdit::inputMethodEvent(e);
            return;
        }
        QInputMethodEvent filtered(e->preeditString(), e->attributes());
        filtered.setCommitString(Filter(owner_, e->commitString()), e->replacementStart(),
                                 e->replacementLength());
        QLineEdit::inputMethodEvent(&filtered);
    }

private:
    // A character the handler substituted, acted on as if typed.
    void Type(QChar c)
    {
        if (c == u'\b')
            backspace();
        else if (c.unicode() >= 32 && c.unicode() != 127)
            insert(QString(c));
    }

    TEdit& owner_;
};

class ButtonWidget : public QPushButton {
public:
    explicit ButtonWidget(TControl& owner)
    {
        setAutoDefault(false);
        setDefault(false);
        connect(this, &QPushButton::clicked, this, [&owner] { owner.Click(); });
    }

protected:
    // Enter presses the focused button, as Space does. Never the default
    // button, so Enter elsewhere in the window presses nothing.
    void keyPressEvent(QKeyEvent* e) override
    {
        const auto mods = e->modifiers() & ~Qt::KeypadModifier;
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
            if (!e->isAutoRepeat())
                click();
            e->accept();
            return;
        }
        QPushButton::keyPressEvent(e);
    }
};

} // namespace

// ---- TEdit ----

TEdit::TEdit(TOwner owner) : TWinControl(owner)
{
    SetWidget(new EditWidget(*this));
    SetTabStop(true);
}

String TEdit::Text() const { return static_cast<QLineEdit*>(Widget())->text().toStdString(); }

void TEdit::SetText(const String& text)
{
    static_cast<QLineEdit*>(Widget())->setText(QString::fromStdString(text));
}

TChar TEdit::KeyPress(TChar key)
{
    if (onKeyPress_) {
        auto handler = onKeyPress_;
        bool ok = false;
        SafeCall([&] {
            handler(this, key);
            ok = true;
        });
        if (!ok)
            return 0; // a handler that failed has not accepted the key
    }
    return key;
}

const ClassInfo& TEdit::Class()
{
    static const ClassInfo info = DeclareClass<TEdit>({
        .name = "TEdit",
        .properties = {Property("Text", &TEdit::Text, &TEdit::SetText, String())},
        .events = {Event("OnKeyPress", &TEdit::SetOnKeyPress)},
        .defaults = {{"TabStop", Ident{"True"}}},
    });
    return info;
}

// ---- TButton ----

TButton::TButton(TOwner owner) : TWinControl(owner)
{
    SetWidget(new ButtonWidget(*this));
    SetTabStop(true);
}

const ClassInfo& TButton::Class()
{
    static const ClassInfo info = DeclareClass<TButton>({.name = "TButton", .defaults = {{"TabStop", Ident{"True"}}}});
    return info;
}

// ---- TSpeedButton ----

TSpeedButton::TSpeedButton(TOwner owner) : TControl(owner)
{
    auto* w = new ButtonWidget(*this);
    w->setFocusPolicy(Qt::NoFocus);
    SetWidget(w);
}

const ClassInfo& TSpeedButton::Class()
{
    static const ClassInfo info = DeclareClass<TSpeedButton>({.name = "TSpeedButton"});
    return info;
}

} // namespace vcl
