// The mrxt command (first form): mrxt convert INPUT -o OUTPUT.
#include <CLI/CLI.hpp>

int main(int argc, char** argv) {
    CLI::App app{"mrxt: convert intermediate document streams into word processor documents"};
    CLI11_PARSE(app, argc, argv);
    return 0;
}
