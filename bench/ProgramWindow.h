#pragma once
// The program's window built as the program builds it, for the benchmarks
// that run it: its curve filled with `points` of the program's samples.
#include "feed/Feed.h"
#include "window/MainForm.h"

namespace bench {

inline curve::TForm1* CreateProgramWindow(vcl::TApplication& app, long points)
{
    app.Initialize();
    vcl::RegisterChartClasses();
    curve::TForm1* form = nullptr;
    app.CreateForm(form);
    for (long i = static_cast<long>(form->Series1->Count()); i < points; ++i)
        form->Series1->Add(curve::feed::NextSample());
    return form;
}

} // namespace bench
