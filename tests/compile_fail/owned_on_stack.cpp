// Must not compile: a component made on the stack with an owner would be
// freed twice, by its owner and by its scope.
#include "platform/series/Series.h"

void MakeOnTheStack()
{
    vcl::TComponent owner(nullptr);
    vcl::TLineSeries curve(&owner);
}
