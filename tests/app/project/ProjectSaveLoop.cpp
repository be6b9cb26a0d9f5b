// Saves the project file given as its argument over itself without pause, padded to a large
// size, until it is killed: the writer a crash test interrupts.

#include <cstdio>
#include <string>

#include "app/project/ProjectFileFormat.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string path = argv[1];
    projectfile::ReadResult read = projectfile::readFile(path);
    if (!read.dictionary) return 3;
    Value dict = *read.dictionary;
    Value::Array pad;
    for (int i = 0; i < 200000; ++i) pad.push_back(Value("padding of a large project, entry " + std::to_string(i)));
    dict.set("_pad", Value(std::move(pad)));
    for (long round = 0;; ++round) {
        dict.set("_round", Value(int64_t(round)));
        std::string error;
        if (!projectfile::writeFile(path, dict, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 4;
        }
    }
}
