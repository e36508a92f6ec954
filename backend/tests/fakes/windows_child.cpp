// A small Windows program for the process runner's tests under Wine, which
// runs no POSIX shell. It carries out its arguments as steps, in order:
//   args A B…      print the remaining arguments as a JSON list, then end
//   echo           copy standard input to standard output
//   out TEXT       write TEXT to standard output
//   err TEXT       write TEXT to standard error
//   sleep MS       wait
//   spawn FILE     start "sleep 30000" as a child of its own, its id into FILE
//   mark FILE      write its own process id into FILE
//   startup        print whether it was asked to show its window hidden
//   exit N         end with status N
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/windows/wide_text.hpp"

namespace {

void write(FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

void spawnSleeper(const std::wstring& idFile) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring line = L"child sleep 30000";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) return;
    std::ofstream(std::filesystem::path(idFile)) << started.dwProcessId;
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    for (int i = 1; i < argc; ++i) {
        std::wstring step = argv[i];
        if (step == L"args") {
            nlohmann::json rest = nlohmann::json::array();
            for (int j = i + 1; j < argc; ++j) rest.push_back(mervo::toUtf8(argv[j]));
            write(stdout, rest.dump());
            return 0;
        } else if (step == L"echo") {
            char chunk[65536];
            while (size_t got = std::fread(chunk, 1, sizeof chunk, stdin)) write(stdout, std::string(chunk, got));
        } else if (step == L"out" && i + 1 < argc) {
            write(stdout, mervo::toUtf8(argv[++i]));
        } else if (step == L"err" && i + 1 < argc) {
            write(stderr, mervo::toUtf8(argv[++i]));
        } else if (step == L"sleep" && i + 1 < argc) {
            Sleep(static_cast<DWORD>(std::stoul(argv[++i])));
        } else if (step == L"spawn" && i + 1 < argc) {
            spawnSleeper(argv[++i]);
        } else if (step == L"mark" && i + 1 < argc) {
            std::ofstream(std::filesystem::path(argv[++i])) << GetCurrentProcessId();
        } else if (step == L"startup") {
            STARTUPINFOW startup{};
            GetStartupInfoW(&startup);
            bool hidden = (startup.dwFlags & STARTF_USESHOWWINDOW) && startup.wShowWindow == SW_HIDE;
            write(stdout, hidden ? "hidden" : "default");
        } else if (step == L"exit" && i + 1 < argc) {
            return std::stoi(argv[++i]);
        }
    }
    return 0;
}
