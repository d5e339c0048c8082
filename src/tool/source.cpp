/*
 * Checks demos in their three forms, a source folder, a single source document and a package, and
 * gathers what a build needs from the source forms. Each check reads the document text, runs the
 * document check with a lookup that knows where that form keeps its entries, and hands the
 * material shaders to the caller's sink. For source forms the entries the document uses are then
 * converted or verified from their files. Problems accumulate in one shared diagnostics list, and
 * success means that its error count did not grow during the call.
 */
#include "tool/source.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>

#include "core/file_read.h"
#include "core/log.h"
#include "loader/model.h"
#include "package/package.h"
#include "texture/image_decode.h"
#include "tool/obj_reader.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

bool is_file(const std::string& path) {
    // The error_code overload reports a missing or unreachable path as false instead of throwing.
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

std::string stem_of(const std::string& name, const char* extension) {
    const std::size_t n = std::strlen(extension);
    // "ship.mdl" with ".mdl" gives "ship". A name that is only the extension gives "", the same
    // result as no match, so callers can test for empty alone.
    if (name.size() > n && name.compare(name.size() - n, n, extension) == 0) return name.substr(0, name.size() - n);
    return "";
}

// Where a source folder keeps the file an entry is made from ("" when none).
std::string source_file(const std::string& base, const std::string& name, schema::Entry kind, std::string* looked) {
    std::vector<std::string> candidates;
    if (kind == schema::Entry::model) {
        const std::string stem = stem_of(name, ".mdl");
        // The order is the preference: for "ship.mdl", models/ship.obj is tried before a
        // ready-made models/ship.mdl.
        if (!stem.empty()) candidates.push_back("models/" + stem + ".obj");
        candidates.push_back("models/" + name);
    } else if (kind == schema::Entry::image) {
        candidates.push_back("images/" + name);
    } else if (kind == schema::Entry::music) {
        return find_music(base, name, true, looked);
    }
    for (const std::string& c : candidates) {
        if (is_file(join_path(base, c))) return join_path(base, c);
    }
    if (looked != nullptr) {
        *looked = "";
        // Joins all the places tried, as in "demo/models/ship.obj and demo/models/ship.mdl", for
        // the message about a missing entry.
        for (const std::string& c : candidates) *looked += (looked->empty() ? "" : " and ") + join_path(base, c);
    }
    return "";
}

// Log lines of the engine (a refused JPEG, say) gathered while a call runs.
class LogCapture {
public:
    std::string text() const { return text_; }

private:
    // Static because the log output takes a plain function; the capturing object comes back
    // through the user pointer.
    static void sink(const char* line, void* user) {
        auto* self = static_cast<LogCapture*>(user);
        if (!self->text_.empty()) self->text_ += "; ";
        self->text_ += line;
    }
    // Must stay declared before output_: members are built in order and destroyed in reverse, so
    // the string exists for as long as output_ can send lines to it.
    std::string text_;
    const ScopedLogOutput output_{LogOutput{&LogCapture::sink, nullptr, this}};
};

std::string image_problem(const std::vector<std::uint8_t>& bytes) {
    LogCapture log;
    // Decoding is the test itself; the pixels are dropped on return, and only a null pointer
    // counts as failure. The reason is taken from what the decoder logged meanwhile, if anything.
    const DecodedImage image = decode_image(bytes.data(), bytes.size());
    if (image.pixels != nullptr) return "";
    return log.text().empty() ? "not a PNG or JPEG image the player can decode" : log.text();
}

std::string model_problem(const std::vector<std::uint8_t>& bytes) {
    const std::optional<InflatedEntry> inflated = inflate_entry(bytes.data(), bytes.size());
    // Entries are stored compressed, so a raw model block is already refused here, before its
    // header is looked at.
    if (!inflated) return "not a compressed model entry (it would load as an empty model)";
    ModelBlock block;
    block.size = inflated->length;
    block.storage = inflated->bytes;
    Mesh mesh;
    // Runs the loader's parser on a throwaway mesh, so the entry is judged by the same code. There
    // is no default case; a result not listed falls through to the general message below.
    switch (parse_model_block(block, mesh)) {
        case MODEL_OK: return "";
        case MODEL_TOO_SHORT: return "model entry shorter than its header claims";
        case MODEL_BAD_SET_COUNT: return "model entry's texture set count is outside 1..3";
        case MODEL_BAD_INDEX_BYTES: return "model entry's index bytes are not whole triangles";
        case MODEL_INDEX_RANGE: return "model entry has an index beyond its vertex count";
    }
    return "damaged model entry";
}

std::optional<std::string> read_text(const std::string& path) {
    std::string text;
    // nullopt means the read failed, which keeps an empty but readable file apart as an empty
    // string.
    if (!read_whole_file(path.c_str(), text)) return std::nullopt;
    return text;
}

// The entries a document uses, read from the source folder: meshes converted,
// images checked. Problems go to `out` with the file's own positions.
bool make_entries(const std::string& base, const std::vector<std::string>& names, Diagnostics& out,
                  std::vector<PackageEntryData>* entries) {
    bool ok = true;
    for (const std::string& name : names) {
        // The name alone decides the kind: whatever does not end in ".mdl" is handled as an image.
        const bool model = !stem_of(name, ".mdl").empty();
        const schema::Entry kind = model ? schema::Entry::model : schema::Entry::image;
        const std::string path = source_file(base, name, kind, nullptr);
        if (path.empty()) continue;  // reported by the document check
        std::vector<std::uint8_t> bytes;
        if (!read_whole_file(path.c_str(), bytes)) {
            out.add(path, 0, 0, Severity::error, "cannot read the file");
            ok = false;
            continue;
        }
        std::vector<std::uint8_t> entry;
        // The name ends in ".mdl" either way; the path found tells whether it is a mesh to convert
        // or an entry that is already in package form and only needs checking.
        if (model && !stem_of(path, ".obj").empty()) {
            ModelArrays arrays;
            ObjError error;
            if (!read_obj(std::vector<char>(bytes.begin(), bytes.end()), arrays, error)) {
                out.add(path, error.line, error.line != 0 ? 1 : 0, Severity::error, error.message);
                ok = false;
                continue;
            }
            const std::vector<std::uint8_t> block = encode_model_block(arrays);
            std::optional<std::vector<std::uint8_t>> compressed = compress_entry(block.data(), block.size());
            if (!compressed) {
                out.add(path, 0, 0, Severity::error, "the mesh is too large for a model entry");
                ok = false;
                continue;
            }
            entry = std::move(*compressed);
        } else {
            const std::string problem = model ? model_problem(bytes) : image_problem(bytes);
            if (!problem.empty()) {
                out.add(path, 0, 0, Severity::error, problem);
                ok = false;
                continue;
            }
            entry = std::move(bytes);
        }
        // Stored under the name the document uses, so a mesh from ship.obj becomes the entry
        // "ship.mdl". Without a list the conversion and checks above have still run, which is what
        // a check without a build relies on.
        if (entries != nullptr) entries->push_back(PackageEntryData{name, std::move(entry)});
    }
    return ok;
}

// Checks one document and hands its own shaders to `shaders`.
CheckResult check_with_shaders(const std::string& label, const std::string& text, const CheckOptions& options,
                               const EntryLookup& lookup, Diagnostics& out, const ShaderSink& shaders) {
    CheckResult result = check_document(label, text, options, lookup, out);
    // Runs even when the document check found errors, so shader messages appear in the same pass.
    // An empty sink skips the step.
    if (shaders) shaders(label, text, result.shaders);
    return result;
}

// What a checked source document or folder in `base` builds into.
void fill_built(BuiltDemo& built, std::vector<PackageEntryData> entries, const std::string& base,
                const std::string& music) {
    built.entries = std::move(entries);
    // Music does not become an entry: the build gets its name and the path of the file found for
    // it, or an empty path when the document names none.
    built.music_name = music;
    built.music_path = music.empty() ? "" : find_music(base, music, true);
}

}  // namespace

std::string join_path(const std::string& base, const std::string& name) {
    // An empty base must not add a separator, since "/demo.xml" would point to the root. Both
    // slash kinds count as an existing separator.
    if (base.empty()) return name;
    const char last = base.back();
    return last == '/' || last == '\\' ? base + name : base + "/" + name;
}

std::string folder_of(const std::string& path) {
    const std::string folder = fs::path(path).parent_path().string();
    // A bare "demo.xml" has no parent part; "." keeps later joins relative to the current folder.
    return folder.empty() ? "." : folder;
}

bool is_source_folder(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec) && is_file(join_path(path, "demo.xml"));
}

std::string find_music(const std::string& folder, const std::string& name, bool source_folder, std::string* looked) {
    const std::string beside = join_path(folder, name);
    const std::string in_music = join_path(folder, "music/" + name);
    // Both places are tried in either case and only the preference differs: a source folder looks
    // in music/ first, a package looks beside itself first. The text in looked keeps that order.
    const std::string& first = source_folder ? in_music : beside;
    const std::string& second = source_folder ? beside : in_music;
    if (is_file(first)) return first;
    if (is_file(second)) return second;
    if (looked != nullptr) *looked = first + " and " + second;
    return "";
}

bool is_package_file(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    const bool yes = has_package_signature(f);
    std::fclose(f);
    return yes;
}

EntryLookup source_entries(const std::string& base) {
    EntryLookup lookup;
    // The base is captured by value because the lookup outlives this call. No problem function is
    // set here, as make_entries examines the contents of source files.
    lookup.found = [base](const std::string& name, schema::Entry kind, std::string& looked) {
        return !source_file(base, name, kind, &looked).empty();
    };
    return lookup;
}

EntryLookup package_entries(const std::string& package_path) {
    // The directory is read once, and copies of the lookup share this set of names. If the package
    // cannot be opened the set stays empty, so models and images count as not found.
    auto names = std::make_shared<std::set<std::string>>();
    if (std::FILE* f = std::fopen(package_path.c_str(), "rb")) {
        for (const PackageEntry& e : read_directory(f)) names->insert(e.name_text());
        std::fclose(f);
    }
    const std::string folder = folder_of(package_path);
    EntryLookup lookup;
    lookup.found = [names, folder, package_path](const std::string& name, schema::Entry kind, std::string& looked) {
        // Music lies outside the package, so it is searched for in the package's folder rather
        // than among the entry names.
        if (kind == schema::Entry::music) return !find_music(folder, name, false, &looked).empty();
        looked = "in " + package_path;
        return names->count(name) != 0;
    };
    lookup.problem = [package_path](const std::string& name, schema::Entry kind) -> std::string {
        if (kind != schema::Entry::model && kind != schema::Entry::image) return "";
        // The handle used for the directory is closed by now, so each call opens the package again
        // for the one entry it examines.
        std::FILE* f = std::fopen(package_path.c_str(), "rb");
        if (f == nullptr) return "";
        std::optional<std::vector<std::uint8_t>> bytes = read_entry(f, name.c_str());
        std::fclose(f);
        if (!bytes) return "the entry cannot be read";
        return kind == schema::Entry::model ? model_problem(*bytes) : image_problem(*bytes);
    };
    return lookup;
}

bool check_source_folder(const std::string& folder, Diagnostics& out, BuiltDemo* built, const ShaderSink& shaders) {
    // The list may already hold errors from earlier checks, so the verdict compares counts instead
    // of asking for zero.
    const std::size_t errors_before = out.errors();
    const EntryLookup lookup = source_entries(folder);
    const CheckOptions options;
    const std::string demo_path = join_path(folder, "demo.xml");
    const std::optional<std::string> demo_text = read_text(demo_path);
    if (!demo_text) {
        out.add(demo_path, 0, 0, Severity::error, "cannot read the demo document (a source folder holds demo.xml)");
        return false;
    }
    const CheckResult demo = check_with_shaders(demo_path, *demo_text, options, lookup, out, shaders);
    const std::string loading_path = join_path(folder, "loading.xml");
    std::optional<std::string> loading_text;
    CheckResult loading;
    // The loading screen is optional: a missing file is passed over, while one that exists but
    // cannot be read is an error.
    if (is_file(loading_path)) {
        loading_text = read_text(loading_path);
        if (!loading_text) {
            out.add(loading_path, 0, 0, Severity::error, "cannot read the loading screen");
        } else {
            loading = check_with_shaders(loading_path, *loading_text, options, lookup, out, shaders);
        }
    }
    std::vector<std::string> names = demo.entries;
    for (const std::string& n : loading.entries) {
        // An image used by both documents must be converted and stored only once.
        if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
    }
    std::vector<PackageEntryData> entries;
    make_entries(folder, names, out, built != nullptr ? &entries : nullptr);
    // Nothing is written to built once an error was added, so a caller never gets a half-filled
    // result from this point.
    if (out.errors() != errors_before || built == nullptr) return out.errors() == errors_before;

    auto add_document = [&entries](const char* name, const std::string& text, const CheckResult& result) {
        // Names are replaced by their numbers before compression, because documents inside a
        // package are checked with names disallowed.
        const std::string resolved = substitute_names(text, result.substitutions);
        std::optional<std::vector<std::uint8_t>> compressed =
            compress_entry(reinterpret_cast<const std::uint8_t*>(resolved.data()), resolved.size());
        if (compressed) entries.push_back(PackageEntryData{name, std::move(*compressed)});
    };
    add_document("demo.xmlz", *demo_text, demo);
    if (loading_text) add_document("loading.xmlz", *loading_text, loading);
    // Sorted after the documents were added, so "demo.xmlz" takes its place among the others and
    // the order does not depend on which document mentions an entry first.
    std::sort(entries.begin(), entries.end(),
              [](const PackageEntryData& a, const PackageEntryData& b) { return a.name < b.name; });
    // Only the demo document supplies the music; any named by the loading screen is not taken
    // over.
    fill_built(*built, std::move(entries), folder, demo.music);
    return true;
}

bool check_source_document(const std::string& path, Diagnostics& out, std::string* resolved,
                           const ShaderSink& shaders, BuiltDemo* built) {
    const std::size_t errors_before = out.errors();
    const std::optional<std::string> text = read_text(path);
    if (!text) {
        out.add(path, 0, 0, Severity::error, "cannot read the document");
        return false;
    }
    // Entries are looked up relative to the document's own folder, so models/, images/ and music/
    // are expected beside it.
    const std::string base = folder_of(path);
    const CheckResult result = check_with_shaders(path, *text, CheckOptions{}, source_entries(base), out, shaders);
    std::vector<PackageEntryData> entries;
    make_entries(base, result.entries, out, built != nullptr ? &entries : nullptr);
    // Both outputs are filled only after this point, so a failed check leaves the caller's values
    // as they were. Unlike the folder build, the entries do not include the document itself; its
    // text goes out through resolved.
    if (out.errors() != errors_before) return false;
    if (resolved != nullptr) *resolved = substitute_names(*text, result.substitutions);
    if (built != nullptr) fill_built(*built, std::move(entries), base, result.music);
    return true;
}

std::string resolve_names(const std::string& text) {
    Diagnostics ignored;
    EntryLookup any;
    // Accepts every entry so that the text can be resolved without its files at hand. The
    // diagnostics are dropped, as only the substitutions matter here.
    any.found = [](const std::string&, schema::Entry, std::string&) { return true; };
    const CheckResult result = check_document("", text, CheckOptions{}, any, ignored);
    return substitute_names(text, result.substitutions);
}

bool check_package(const std::string& path, Diagnostics& out, const ShaderSink& shaders) {
    const std::size_t errors_before = out.errors();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        out.add(path, 0, 0, Severity::error, "cannot open the package");
        return false;
    }
    if (!has_package_signature(f)) {
        std::fclose(f);
        out.add(path, 0, 0, Severity::error, "not a package (no \"DP\" 0x01 signature)");
        return false;
    }
    // Both documents are unpacked before the file is closed; the entry lookup below opens the
    // package by itself.
    const std::optional<InflatedEntry> demo = read_compressed_entry(f, "demo.xmlz");
    const std::optional<InflatedEntry> loading = read_compressed_entry(f, "loading.xmlz");
    std::fclose(f);
    const EntryLookup lookup = package_entries(path);
    CheckOptions options;
    // A build has already put numbers in place of names, so a name left in a packaged document is
    // to be reported.
    options.names_allowed = false;
    if (!demo) {
        out.add(path, 0, 0, Severity::error, "the package holds no readable demo.xmlz");
    } else {
        check_with_shaders(path + "/demo.xmlz", demo->text(), options, lookup, out, shaders);
    }
    if (loading) {
        check_with_shaders(path + "/loading.xmlz", loading->text(), options, lookup, out, shaders);
    }
    return out.errors() == errors_before;
}

bool check_any(const std::string& path, Diagnostics& out, const ShaderSink& shaders) {
    // The folder test comes first, and the package test looks at the signature instead of the file
    // extension. Everything else is taken as a document, so a path that does not exist ends up
    // there with the message that it cannot be read.
    if (is_source_folder(path)) return check_source_folder(path, out, nullptr, shaders);
    if (is_package_file(path)) return check_package(path, out, shaders);
    return check_source_document(path, out, nullptr, shaders);
}

}  // namespace qv
