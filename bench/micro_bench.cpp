// Micro-benchmarks of the per-byte path: reading a byte, giving it its column
// and writing it, the wrap at the margin, the command dispatcher and the
// output stream's take-back.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench_support.h"
#include "core/progress.h"
#include "input/input_stream.h"
#include "output/output_stream.h"
#include "output/word_wrap.h"
#include "streams.h"
#include "tokens/dispatch.h"

namespace mrxt::bench {
namespace {

constexpr uint8_t kEscByte = 27;

// Prose with its commands left out: only printable bytes.
std::string plainProse(size_t size) {
    std::string prose = makeStream(StreamKind::prose, size);
    std::string plain;
    plain.reserve(prose.size());
    for (size_t i = 0; i < prose.size(); ++i) {
        if (prose[i] == kEscByte) {
            while (i < prose.size() && prose[i] != 30) ++i;  // up to the RS
            continue;
        }
        plain.push_back(prose[i]);
    }
    return plain;
}

// What the text path does with a printable byte without an attribute.
inline void placeCharacter(RunContext& rc, uint8_t* wb, uint8_t c) {
    ConversionState& s = rc.state;
    wb[0] = c;
    if (c == ' ' && s.column >= s.rightMargin) {
        noteDroppedSpace(rc);
        return;
    }
    if (c == ' ') {
        reserveSpaceColumn(rc);
    } else {
        reserveColumns(rc, 1);
    }
    writeText(rc, wb, 1);
}

// Reading one byte and counting it, as the main loop does.
void BM_ReadInputPerByte(benchmark::State& state) {
    const std::string input = plainProse(8 << 20);
    auto ctx = std::make_unique<StreamContext>(input);
    for (auto _ : state) {
        if (readInput(ctx->rc(), ctx->buffer(), 1) <= 0) {
            state.PauseTiming();
            ctx = std::make_unique<StreamContext>(input);
            state.ResumeTiming();
            continue;
        }
        reportProgress(ctx->rc(), 1);
        benchmark::DoNotOptimize(ctx->buffer()[0]);
    }
    state.SetBytesProcessed(state.iterations());
}
BENCHMARK(BM_ReadInputPerByte);

// A byte of prose given its column and written, wraps included.
void BM_TextPathPerByte(benchmark::State& state) {
    const std::string text = plainProse(1 << 16);
    StreamContext ctx("");
    size_t i = 0;
    for (auto _ : state) {
        placeCharacter(ctx.rc(), ctx.buffer(), static_cast<uint8_t>(text[i]));
        if (++i == text.size()) i = 0;
    }
    state.SetBytesProcessed(state.iterations());
}
BENCHMARK(BM_TextPathPerByte);

// One line of words filled past the margin: each iteration ends in one wrap.
void BM_WrapPerLine(benchmark::State& state) {
    const std::string line = "quick brown foxes jump over lazy dogs and then some more words go by here";
    StreamContext ctx("");
    for (auto _ : state) {
        for (char c : line) placeCharacter(ctx.rc(), ctx.buffer(), static_cast<uint8_t>(c));
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(line.size()));
}
BENCHMARK(BM_WrapPerLine);

// Commands read and dispatched: ignored ones, spaces, line ends, attributes.
void BM_DispatchPerCommand(benchmark::State& state) {
    std::string commands;
    const char* units[] = {"\x1b\x1d" "HSP1\x1f\x1e", "\x1b\x1d" "NBR\x1e", "\x1b\x1d" "HNL\x1e",
                           "\x1b\x1d" "BBT\x1e", "x", "\x1b\x1d" "EBT\x1e"};
    while (commands.size() < (8u << 20)) {
        for (const char* u : units) commands += u;
    }
    auto ctx = std::make_unique<StreamContext>(commands);
    for (auto _ : state) {
        RunContext& rc = ctx->rc();
        if (readInput(rc, ctx->buffer(), 1) <= 0) {
            state.PauseTiming();
            ctx = std::make_unique<StreamContext>(commands);
            state.ResumeTiming();
            continue;
        }
        reportProgress(rc, 1);
        if (ctx->buffer()[0] == kEscByte) {
            benchmark::DoNotOptimize(dispatchCommand(rc, ctx->buffer()));
        } else {
            placeCharacter(rc, ctx->buffer(), ctx->buffer()[0]);
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DispatchPerCommand);

// k bytes taken back and written again, as a look at the line's end does.
void BM_TakeBack(benchmark::State& state) {
    const auto k = static_cast<int>(state.range(0));
    StreamContext ctx("");
    RunContext& rc = ctx.rc();
    uint8_t bytes[128];
    for (int i = 0; i < 256; ++i) {
        uint8_t b = static_cast<uint8_t>('a' + i % 26);
        writeText(rc, &b, 1);
    }
    for (auto _ : state) {
        for (int i = 0; i < k; ++i) bytes[i] = static_cast<uint8_t>(takeBackText(rc));
        for (int i = k - 1; i >= 0; --i) writeText(rc, &bytes[i], 1);
    }
    state.SetItemsProcessed(state.iterations() * k);
}
BENCHMARK(BM_TakeBack)->Arg(1)->Arg(16)->Arg(78);

}  // namespace
}  // namespace mrxt::bench
