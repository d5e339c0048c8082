#pragma once
// qvtool: authoring and inspection commands over the engine library.
//
// Every command receives the arguments after its own name, prints its result
// on standard output, and returns 0 on success or non-zero after one clear
// line on standard error.

namespace qv {

struct ToolCommand {
    const char* name;
    const char* usage;    // arguments, shown by --help
    const char* summary;  // one line, shown by --help
    int (*run)(int argc, char** argv);
};

int tool_main(int argc, char** argv);

// Prints "qvtool: <message>" on standard error and returns 2.
int tool_fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Commands, grouped by the module that implements them.
int tool_viewrect(int argc, char** argv);
int tool_glinfo(int argc, char** argv);
int tool_layer(int argc, char** argv);
int tool_effect(int argc, char** argv);
int tool_textures(int argc, char** argv);
int tool_gltextures(int argc, char** argv);
int tool_pack(int argc, char** argv);      // src/package/package_tool.cpp
int tool_list(int argc, char** argv);
int tool_extract(int argc, char** argv);
int tool_compress(int argc, char** argv);
int tool_inflate(int argc, char** argv);
int tool_xml(int argc, char** argv);
int tool_variable(int argc, char** argv);
int tool_info(int argc, char** argv);
int tool_obj2model(int argc, char** argv);
int tool_render(int argc, char** argv);

}  // namespace qv
