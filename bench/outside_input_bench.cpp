// Work on outside input grows with its length and no faster: each case at a length and at
// four times (or more) that length, so the ratio of the two times shows the growth (4 for
// work in one pass; a quadratic reader shows 16).
//
// BM_ParseJsonList/N: a JSON list of N empty objects through the checked reader.
// BM_CaretInTextField/N: where a click at the far end of an N-character text puts the caret.
// BM_WrapParagraph/N: word wrapping one paragraph of N characters at a very wide width.
// BM_LinkForm/N: a social page address with an N-character page against its form.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "links/LinkAddresses.h"
#include "platform/core/content_file.h"
#include "platform/core/font.h"

namespace {

void BM_ParseJsonList(benchmark::State& state) {
    std::string text = "[";
    for (int64_t i = 0; i < state.range(0); ++i)
        text += i ? ",{}" : "{}";
    text += "]";
    for (auto _ : state) {
        engine::Json doc;
        std::string error;
        if (!engine::ParseJson(text, doc, error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(doc);
    }
}
BENCHMARK(BM_ParseJsonList)->Arg(40'000)->Arg(160'000)->Unit(benchmark::kMillisecond);

std::string Letters(int64_t n) {
    std::string s;
    for (int64_t i = 0; i < n; ++i)
        s += static_cast<char>('a' + i % 26);
    return s;
}

void BM_CaretInTextField(benchmark::State& state) {
    const std::string text = Letters(state.range(0));
    const engine::Font& font = engine::Font::Default();
    const float end = font.Width(text, 14);
    for (auto _ : state)
        benchmark::DoNotOptimize(font.CaretAt(text, 14, end - 20));
}
BENCHMARK(BM_CaretInTextField)->Arg(2'000)->Arg(32'000)->Unit(benchmark::kMicrosecond);

void BM_WrapParagraph(benchmark::State& state) {
    std::string text;
    while (static_cast<int64_t>(text.size()) < state.range(0))
        text += "ab ";
    const engine::Font& font = engine::Font::Default();
    std::vector<std::string_view> lines;
    for (auto _ : state) {
        font.Lines(text, 14, 1e9f, lines);
        benchmark::DoNotOptimize(lines.data());
    }
}
BENCHMARK(BM_WrapParagraph)->Arg(2'000)->Arg(32'000)->Unit(benchmark::kMicrosecond);

void BM_LinkForm(benchmark::State& state) {
    const std::string address =
        "https://social.example.com/" + std::string(static_cast<size_t>(state.range(0)), 'a');
    for (auto _ : state)
        benchmark::DoNotOptimize(LinkFormProblem(LinkForm::SocialPage, address));
}
BENCHMARK(BM_LinkForm)->Arg(1'000)->Arg(50'000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
