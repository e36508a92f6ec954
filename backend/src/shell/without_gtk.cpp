// The gtk window's entry points in a build without WebKitGTK, which the
// build compiles in place of gtk_shell.cpp.
#include "shell/gtk_shell.hpp"

namespace mervo {

bool gtkShellBuilt() { return false; }

Result<std::unique_ptr<WindowShell>> makeGtkShell(bool) {
    return fail("can't open the window: this Mervo was built without WebKitGTK");
}

}  // namespace mervo
