#pragma once
// The program's one window. Its layout, captions, settings and event wiring
// come from the stored description resources/Form1.form; the handlers only
// forward to the curve's logic.
#include "feed/Feed.h"
#include "platform/chart/Chart.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"
#include "platform/rtl/ExtCtrls.h"
#include "platform/series/Series.h"

namespace curve {

class TForm1 : public vcl::TForm {
    VCL_CLASS(TForm1, vcl::TForm)

    static constexpr const char* Resource = ":/forms/Form1.form";

    explicit TForm1(vcl::TComponent* owner);

    // Published fields, bound by name when the description loads.
    vcl::TChart* Chart1 = nullptr;
    vcl::TLineSeries* Series1 = nullptr;
    vcl::TButton* BtnClose = nullptr;
    vcl::TTimer* Timer1 = nullptr;
    vcl::TSpeedButton* run_stop = nullptr;
    vcl::TButton* BtnInput = nullptr;
    vcl::TEdit* Edit1 = nullptr;

    // Published handlers, wired by name.
    void FormCreate(vcl::TObject* sender);
    void BtnCloseClick(vcl::TObject* sender);
    void Timer1Timer(vcl::TObject* sender);
    void FormClick(vcl::TObject* sender);
    void run_stopClick(vcl::TObject* sender);
    void BtnInputClick(vcl::TObject* sender);
    void Edit1KeyPress(vcl::TObject* sender, vcl::TChar& key);
};

// The notice box the entry uses.
class DialogMessages : public feed::MessageService {
public:
    void ShowMessage(const vcl::String& text) override;
};

} // namespace curve
