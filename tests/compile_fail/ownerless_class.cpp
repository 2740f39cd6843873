// Must not compile: the reader creates a registered class from its owner
// alone, and this one has no such constructor.
#include "platform/rtl/ClassTable.h"
#include "platform/rtl/ExtCtrls.h"

namespace {
class TTwoPart : public vcl::TComponent {
    VCL_CLASS(TTwoPart, vcl::TComponent)

    TTwoPart(vcl::TOwner owner, int parts) : TComponent(owner), parts_(parts) {}

private:
    int parts_;
};

const vcl::ClassInfo& TTwoPart::Class()
{
    static const vcl::ClassInfo info = vcl::DeclareClass<TTwoPart>({});
    return info;
}
} // namespace

void Register() { vcl::RegisterClass<TTwoPart>(); }
