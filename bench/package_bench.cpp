// Document parsing, entry lookup and inflation speed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "package/package.h"
#include "tool/package_writer.h"
#include "package/text_builder.h"
#include "package/xml.h"

namespace {

// A document shaped like an exported demo: sections of items with a handful
// of attributes, leaf texts with numbers, some comments.
std::string generated_document(std::size_t target_bytes) {
    std::string doc = "<?xml version=\"1.0\"?>\n<Demo title=\"bench\" enable_texture_combiners=\"1\">\n";
    int i = 0;
    // Whole sections of 50 materials are added until the target is reached, so the result can
    // exceed it by part of a section; callers report doc.size() rather than the target. i is not
    // reset between sections, which keeps the material names distinct.
    while (doc.size() < target_bytes) {
        doc += "  <Materials>\n";
        for (int k = 0; k < 50; ++k, ++i) {
            doc += "    <Material name=\"mat" + std::to_string(i) +
                   "\" texture_format=\"3\" texture_filter=\"2\" backface_culling=\"1\">\n"
                   "      <Diffuse r=\"0.25\" g=\"0.5\" b=\"0.75\" a=\"1.0\"/>\n"
                   "      <!-- a comment between children -->\n"
                   "      <Shader>void main() { gl_FragColor = vec4(1.0, 0.5, 0.25, 1.0); }</Shader>\n"
                   "      <Segments>0 0.0 100 1.0 200 0.5 300 0.25 400 0.125 500 0.0</Segments>\n"
                   "    </Material>\n";
        }
        doc += "  </Materials>\n";
    }
    doc += "</Demo>\n";
    return doc;
}

// Parsing alone: the tree is freed outside the timed part.
void BM_ParseXml20MB(benchmark::State& state) {
    const std::string doc = generated_document(20u << 20);
    for (auto _ : state) {
        qv::XmlTree root = qv::parse_xml(doc.c_str());
        benchmark::DoNotOptimize(root.get());
        state.PauseTiming();
        // Frees the tree while the clock is stopped; left to the end of the loop body, the
        // destructor would be timed.
        root.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(doc.size()));
}
BENCHMARK(BM_ParseXml20MB)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Parsing and freeing the tree, as a document's life in the loader has both.
void BM_ParseAndFreeXml20MB(benchmark::State& state) {
    const std::string doc = generated_document(20u << 20);
    for (auto _ : state) {
        // root goes out of scope at the end of each pass with the clock running, which is what
        // adds the freeing to the result.
        qv::XmlTree root = qv::parse_xml(doc.c_str());
        benchmark::DoNotOptimize(root.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(doc.size()));
}
BENCHMARK(BM_ParseAndFreeXml20MB)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// A 300-entry package on disk, looked up at its last entry (the full scan).
class PackageFile {
public:
    // Writes 300 source files, from 2000 bytes for mesh0.bin to 2299 for mesh299.bin, packs them
    // in that order and keeps the package open for reading. Each source is closed before packing,
    // so that its buffered bytes have been written out.
    PackageFile() {
        dir_ = std::filesystem::temp_directory_path() / "qv-bench-package";
        std::filesystem::create_directories(dir_);
        qv::PackageSourceList list;
        for (int i = 0; i < 300; ++i) {
            const std::string name = "mesh" + std::to_string(i) + ".bin";
            std::FILE* f = std::fopen((dir_ / name).string().c_str(), "wb");
            const std::string content(2000 + static_cast<std::size_t>(i), 'm');
            std::fwrite(content.data(), 1, content.size(), f);
            std::fclose(f);
            list.add(name, dir_.string() + "/");
        }
        path_ = (dir_ / "bench.dpk").string();
        qv::write_package(list, path_.c_str());
        file_ = std::fopen(path_.c_str(), "rb");
    }
    // The file is closed before its directory is removed, as some systems refuse to delete an open
    // file. The error_code form keeps a failed removal from throwing out of the destructor.
    ~PackageFile() {
        std::fclose(file_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // The object keeps ownership: callers must not close the handle or use it after the object is
    // gone.
    std::FILE* file() const { return file_; }

private:
    std::filesystem::path dir_;
    std::string path_;
    std::FILE* file_ = nullptr;
};

void BM_ReadEntryLastOf300(benchmark::State& state) {
    PackageFile pkg;
    for (auto _ : state) {
        auto bytes = qv::read_entry(pkg.file(), "mesh299.bin");
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_ReadEntryLastOf300)->Unit(benchmark::kMicrosecond);

// Uses the same package but the first entry added. Compared with mesh299.bin it shows what an
// entry's position costs, though that entry is also 299 bytes longer.
void BM_ReadEntryFirstOf300(benchmark::State& state) {
    PackageFile pkg;
    for (auto _ : state) {
        auto bytes = qv::read_entry(pkg.file(), "mesh0.bin");
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_ReadEntryFirstOf300)->Unit(benchmark::kMicrosecond);

void BM_InflateDocument(benchmark::State& state) {
    const std::string doc = generated_document(4u << 20);
    // Compression happens once, before timing; the loop reads the same compressed bytes each pass.
    const auto c = qv::compress_entry(reinterpret_cast<const std::uint8_t*>(doc.data()), doc.size());
    std::size_t ok = 0;
    for (auto _ : state) {
        auto r = qv::inflate_entry(c->data(), c->size());
        ok += r.has_value() ? 1 : 0;
        benchmark::DoNotOptimize(r);
    }
    // One failed pass is enough to mark the run as an error, since the throughput below counts the
    // full document for each pass.
    if (ok != static_cast<std::size_t>(state.iterations())) state.SkipWithError("inflation failed");
    state.counters["compressed_bytes"] = static_cast<double>(c->size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(doc.size()));
}
BENCHMARK(BM_InflateDocument)->Unit(benchmark::kMillisecond);

void BM_AppendFormatShaderPieces(benchmark::State& state) {
    for (auto _ : state) {
        // A new text is made each pass, so its growth is timed too: a piece is at least 50
        // characters, so 1000 of them far exceed the 1024 given here.
        qv::GrowingText t(1024);
        for (int i = 0; i < 1000; ++i) {
            qv::append_format(t, "uniform vec4 u%d;\ncol = col * u%d + vec4(%f);\n", i, i, 0.5);
        }
        benchmark::DoNotOptimize(t.c_str());
    }
}
BENCHMARK(BM_AppendFormatShaderPieces)->Unit(benchmark::kMicrosecond);

}  // namespace
