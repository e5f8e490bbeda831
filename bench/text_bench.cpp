// Throughput of the text conversions, the MD5 digest and the compact JSON
// writer on request-sized inputs.
#include <benchmark/benchmark.h>

#include <json/json.h>

#include <string>

#include "support/digest.h"
#include "support/json_writer.h"
#include "support/text.h"

namespace {

std::u16string ChineseText(std::size_t characters) {
    std::u16string text;
    text.reserve(characters);
    for (std::size_t i = 0; i < characters; ++i) text.push_back(i % 3 == 0 ? u'a' : u'合');
    return text;
}

void ToAnsiOfChineseText(benchmark::State& state) {
    const std::u16string text = ChineseText(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(sga::ToAnsi(text.c_str()));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ToAnsiOfChineseText)->Arg(64)->Arg(4096)->Arg(100000);

void Utf8FromAnsiOfBody(benchmark::State& state) {
    const std::string ansi = sga::AnsiFrom(ChineseText(static_cast<std::size_t>(state.range(0))).c_str());
    for (auto _ : state) benchmark::DoNotOptimize(sga::Utf8FromAnsi(ansi));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(ansi.size()));
}
BENCHMARK(Utf8FromAnsiOfBody)->Arg(4096)->Arg(100000);

void Md5OfBytes(benchmark::State& state) {
    const std::string bytes(static_cast<std::size_t>(state.range(0)), 'x');
    for (auto _ : state) benchmark::DoNotOptimize(sga::Md5Hex(bytes));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(Md5OfBytes)->Arg(64)->Arg(1 << 20);

void CompactBodyOfTenMembers(benchmark::State& state) {
    Json::Value body(Json::objectValue);
    for (int i = 0; i < 10; ++i) body["member" + std::to_string(i)] = std::string(32, 'v');
    for (auto _ : state) benchmark::DoNotOptimize(sga::WriteCompactJson(body));
}
BENCHMARK(CompactBodyOfTenMembers);

}  // namespace
