// The hive files the benchmark launches against, written in the platform
// editor's own format, each with the lamp's key and its "Enabled" value.
#pragma once

#include <cstddef>
#include <string>

namespace bench {

struct HiveFile {
    std::size_t bytes = 0;
    std::size_t keys = 0;   // the root and every key a section names, parents included
    std::size_t lines = 0;  // blank ones included
};

// `values` values of other programs, `perKey` to a key ("Software\Vendor\AppN"),
// alternately a short text and 16 bytes of binary data.
HiveFile WriteSeededHive(const std::string& folder, int values, int perKey);

// The shapes, each about `bytes` long:
enum class Shape {
    // like the editor's export of a real branch: many keys nested a few levels
    // deep under GUID-like and path-like names, most with a handful of values
    // or none, of every common type (binary data wrapped over lines);
    ExportLike,
    // a section for each of many keys, with no values;
    KeysWithoutValues,
    // sections that each name 500 new one-letter keys, one below the other;
    DeepSections,
    // many values in the tool's own key, its "Enabled" last;
    ManyValuesInOwnKey,
    // "Enabled" as a hex list whose continuation lines have blank lines
    // between them, which an edit keeps;
    BlankLinesInEnabled,
    // one line the import skips ("@" alone), repeated in another key.
    RepeatedSkippedLine,
};
constexpr Shape Shapes[] = {Shape::ExportLike,          Shape::KeysWithoutValues,
                            Shape::DeepSections,        Shape::ManyValuesInOwnKey,
                            Shape::BlankLinesInEnabled, Shape::RepeatedSkippedLine};
const char* ShapeName(Shape shape);
HiveFile WriteShapedHive(const std::string& folder, Shape shape, std::size_t bytes);

}  // namespace bench
