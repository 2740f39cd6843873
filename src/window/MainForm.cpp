#include "MainForm.h"

#include "platform/forms/Dialogs.h"

namespace curve {

TForm1::TForm1(vcl::TComponent* owner) : vcl::TForm(owner) {}

void TForm1::FormCreate(vcl::TObject*) { feed::FillInitial(*Series1); }

void TForm1::BtnCloseClick(vcl::TObject*) { Close(); }

void TForm1::Timer1Timer(vcl::TObject*) { feed::Tick(*Timer1, *Series1); }

void TForm1::FormClick(vcl::TObject*) { feed::StopFeed(*Timer1); }

void TForm1::run_stopClick(vcl::TObject*) { feed::ToggleFeed(*Timer1); }

void TForm1::BtnInputClick(vcl::TObject*)
{
    DialogMessages messages;
    feed::EnterValue(Edit1->Text(), *Series1, messages);
}

void TForm1::Edit1KeyPress(vcl::TObject*, vcl::TChar& key) { feed::FilterKey(key); }

void DialogMessages::ShowMessage(const vcl::String& text) { vcl::ShowMessage(text); }

namespace {

template <typename T, T* TForm1::*Field>
vcl::FieldInfo field(std::string_view name)
{
    return {name, [](vcl::TComponent& root, vcl::TComponent* value) {
                auto* typed = dynamic_cast<T*>(value);
                if (!typed)
                    return false;
                static_cast<TForm1&>(root).*Field = typed;
                return true;
            }};
}

template <void (TForm1::*Method)(vcl::TObject*)>
vcl::MethodInfo notify(std::string_view name)
{
    return {name, [](vcl::TComponent& root) -> vcl::MethodValue {
                auto* form = &static_cast<TForm1&>(root);
                return vcl::TNotifyEvent([form](vcl::TObject* sender) { (form->*Method)(sender); });
            }};
}

template <void (TForm1::*Method)(vcl::TObject*, vcl::TChar&)>
vcl::MethodInfo keyPress(std::string_view name)
{
    return {name, [](vcl::TComponent& root) -> vcl::MethodValue {
                auto* form = &static_cast<TForm1&>(root);
                return vcl::TKeyPressEvent([form](vcl::TObject* sender, vcl::TChar& key) { (form->*Method)(sender, key); });
            }};
}

} // namespace

const vcl::ClassInfo& TForm1::Class()
{
    static const vcl::ClassInfo info{
        "TForm1",
        &vcl::TForm::Class(),
        nullptr,
        {},
        {},
        {
            field<vcl::TChart, &TForm1::Chart1>("Chart1"),
            field<vcl::TLineSeries, &TForm1::Series1>("Series1"),
            field<vcl::TButton, &TForm1::BtnClose>("BtnClose"),
            field<vcl::TTimer, &TForm1::Timer1>("Timer1"),
            field<vcl::TSpeedButton, &TForm1::run_stop>("run_stop"),
            field<vcl::TButton, &TForm1::BtnInput>("BtnInput"),
            field<vcl::TEdit, &TForm1::Edit1>("Edit1"),
        },
        {
            notify<&TForm1::FormCreate>("FormCreate"),
            notify<&TForm1::BtnCloseClick>("BtnCloseClick"),
            notify<&TForm1::Timer1Timer>("Timer1Timer"),
            notify<&TForm1::FormClick>("FormClick"),
            notify<&TForm1::run_stopClick>("run_stopClick"),
            notify<&TForm1::BtnInputClick>("BtnInputClick"),
            keyPress<&TForm1::Edit1KeyPress>("Edit1KeyPress"),
        },
    };
    return info;
}

} // namespace curve
