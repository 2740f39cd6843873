#pragma once
// The program's window exactly as resources/Form1.form stores it, loaded but
// not started: no OnCreate, no event loop, its timer on a hand-driven clock.
// Tests and benchmarks take the stored chart settings from here, so they
// exist once, in the resource.
#include "window/MainForm.h"

#include "platform/rtl/Streaming.h"

#include <QFile>

#include <string>

namespace curve::test {

class StoredForm : public vcl::TComponent {
public:
    // The stored description as it is.
    explicit StoredForm(vcl::TOwner owner) : StoredForm(owner, Text()) {}
    // Another text (the stored one, edited) read the same way.
    StoredForm(vcl::TOwner owner, const std::string& text) : TComponent(owner)
    {
        vcl::RegisterStandardClasses();
        vcl::RegisterChartClasses();
        form = &Make<TForm1>();
        vcl::ReadComponent(text, *form, "Form1.form");
    }

    vcl::Scheduler* TimerScheduler() const override { return &clock; }

    static std::string Text()
    {
        QFile file(QString::fromUtf8(TForm1::Resource));
        file.open(QIODevice::ReadOnly);
        return file.readAll().toStdString();
    }

    mutable vcl::ManualScheduler clock;
    TForm1* form = nullptr; // owned
};

} // namespace curve::test
