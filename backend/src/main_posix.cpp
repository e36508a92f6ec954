#include "main.hpp"

// Windows enters through wWinMain instead (main_windows.cpp).
int main(int argc, char** argv) { return mervo::run({argv + 1, argv + argc}); }
