// The entry point of the windowed Windows program: the command line arrives
// as UTF-16 and goes on as UTF-8 words, like everywhere else.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

#include "main.hpp"
#include "platform/windows/wide_text.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // Output is written byte for byte, as on the other platforms: no "\r"
    // before each line break.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> words;
    for (int i = 1; i < count; ++i) words.push_back(mervo::toUtf8(arguments[i]));
    LocalFree(arguments);
    return mervo::run(words);
}
