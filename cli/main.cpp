// mesharo-convert's entry point: cli/convert_cmd.h runs the command.

#include "cli/convert_cmd.h"

int main(int argc, char** argv) { return mesharo::cli::RunConvert(argc, argv); }
