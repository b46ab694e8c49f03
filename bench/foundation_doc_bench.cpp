// Parsing the exchange's replies into the document model against the
// libraries a user would pick instead: RapidJSON's DOM for JSON, pugixml
// for XML. Inputs: a real market-book reply, a synthetic 1 MB market book
// (20 runners, 350 back, lay and traded price-size pairs each), a synthetic
// 10 MB navigation menu, an XML rendering of the book, and wide lists of
// attributes, "@" members and plain members.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "foundation/doc_document.h"
#include "foundation/doc_iterator.h"
#include "foundation/files.h"

#ifdef OV_HAVE_RAPIDJSON
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#endif
#ifdef OV_HAVE_PUGIXML
#include <pugixml.hpp>
#endif

// Allocation counting for the walk benchmarks: every malloc (operator new
// included) goes through here on glibc.
extern "C" void* __libc_malloc(size_t size);
namespace {
bool countAllocations = false;
long allocations = 0;
}  // namespace
extern "C" void* malloc(size_t size) {
    if (countAllocations) ++allocations;
    return __libc_malloc(size);
}

namespace {

std::string readFixture(const char* relative) {
    namespace fs = std::filesystem;
    char* text = pelkReadFile((fs::path(OV_FIXTURES_DIR) / relative).string().c_str());
    if (!text) return {};
    std::string result(text);
    std::free(text);
    return result;
}

std::string price(int runner, int step, int side) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", 1.01 + step * 0.37 + runner * 0.01 + side * 0.001);
    return text;
}

std::string makeBookJSON() {
    std::string text = R"({"jsonrpc":"2.0","result":[{"marketId":"1.234567890","isMarketDataDelayed":false,)"
                       R"("status":"OPEN","betDelay":0,"inplay":false,"totalMatched":123456.78,"runners":[)";
    const char* sides[] = {"availableToBack", "availableToLay", "tradedVolume"};
    for (int r = 0; r < 20; ++r) {
        if (r) text += ',';
        text += R"({"selectionId":)" + std::to_string(1000000 + r) +
                R"(,"handicap":0.0,"status":"ACTIVE","lastPriceTraded":2.5,"totalMatched":1234.5,"ex":{)";
        for (int s = 0; s < 3; ++s) {
            if (s) text += ',';
            text += std::string("\"") + sides[s] + "\":[";
            for (int i = 0; i < 350; ++i) {
                if (i) text += ',';
                text += R"({"price":)" + price(r, i, s) + R"(,"size":)" + std::to_string(10 + (i * 7 + r) % 900) +
                        "." + std::to_string(i % 100) + "}";
            }
            text += ']';
        }
        text += "}}";
    }
    text += "]}],\"id\":1}";
    return text;
}

std::string makeBookXML() {
    std::string text = "<?xml version=\"1.0\"?>\n<marketBook marketId=\"1.234567890\"><status>OPEN</status>"
                       "<totalMatched>123456.78</totalMatched><runners>";
    const char* sides[] = {"availableToBack", "availableToLay", "tradedVolume"};
    for (int r = 0; r < 20; ++r) {
        text += "<runner selectionId=\"" + std::to_string(1000000 + r) + "\"><status>ACTIVE</status><ex>";
        for (int s = 0; s < 3; ++s) {
            text += std::string("<") + sides[s] + ">";
            for (int i = 0; i < 350; ++i)
                text += "<ps><price>" + price(r, i, s) + "</price><size>" + std::to_string(10 + (i * 7 + r) % 900) +
                        "." + std::to_string(i % 100) + "</size></ps>";
            text += std::string("</") + sides[s] + ">";
        }
        text += "</ex></runner>";
    }
    text += "</runners></marketBook>";
    return text;
}

void appendMenu(std::string& text, int depth, int& serial, size_t target) {
    static const char* types[] = {"EVENT_TYPE", "GROUP", "EVENT", "RACE", "MARKET"};
    text += R"({"type":")" + std::string(types[depth]) + R"(","name":"Item \u00e9 number )" +
            std::to_string(serial) + R"(","id":")" + std::to_string(serial) + "\"";
    ++serial;
    if (depth == 4) {
        text += R"(,"exchangeId":"1","marketType":"WIN","marketStartTime":"2026-12-14T15:30:00.000Z"})";
        return;
    }
    text += R"(,"children":[)";
    for (int i = 0; i < 8 && text.size() < target; ++i) {
        if (i) text += ',';
        appendMenu(text, depth + 1, serial, target);
    }
    text += "]}";
}

std::string makeMenu() {
    const size_t target = 10u << 20;
    std::string text = R"({"type":"GROUP","name":"ROOT","id":0,"children":[)";
    int serial = 1;
    for (int i = 0; text.size() < target; ++i) {
        if (i) text += ',';
        appendMenu(text, 0, serial, target);
    }
    return text + "]}";
}

// One element with 100,000 attributes, one object with 100,000 "@"
// members, and the same object with plain members: parsing must take the
// same time per byte whatever the shape.
constexpr int wideCount = 100000;

// `pattern` takes the separator (none before the first item), then the
// item's number twice.
std::string makeWide(const char* open, const char* pattern, const char* separator, const char* close) {
    std::string text = open;
    char item[64];
    for (int i = 0; i < wideCount; ++i) {
        std::snprintf(item, sizeof item, pattern, i ? separator : "", i, i);
        text += item;
    }
    return text + close;
}

const std::string& wideAttributesXML() {
    static const std::string text = makeWide("<e", "%s a%d=\"v%d\"", "", "/>");
    return text;
}
const std::string& wideAtMembers() {
    static const std::string text = makeWide("{\"e\":{", "%s\"@a%d\":\"v%d\"", ",", "}}");
    return text;
}
const std::string& widePlainMembers() {
    static const std::string text = makeWide("{\"e\":{", "%s\"a%d\":\"v%d\"", ",", "}}");
    return text;
}
const std::string& widePlainChildrenXML() {
    static const std::string text = makeWide("<e>", "%s<c>v%d.%d</c>", "", "</e>");
    return text;
}

const std::string& sample() {
    static const std::string text = readFixture("api-ng-samples/list_market_book.json");
    return text;
}
const std::string& book() {
    static const std::string text = makeBookJSON();
    return text;
}
const std::string& menu() {
    static const std::string text = makeMenu();
    return text;
}
const std::string& bookXML() {
    static const std::string text = makeBookXML();
    return text;
}

void oursJSON(benchmark::State& state, const std::string& text) {
    if (text.empty()) {
        state.SkipWithError("input missing");
        return;
    }
    for (auto _ : state) {
        pelkXMLDoc doc;
        bool ok = doc.parseJSONFromCString(text.data(), static_cast<long>(text.size()));
        benchmark::DoNotOptimize(ok);
        if (!ok) state.SkipWithError("parse failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

#ifdef OV_HAVE_RAPIDJSON
void peerJSON(benchmark::State& state, const std::string& text) {
    if (text.empty()) {
        state.SkipWithError("input missing");
        return;
    }
    for (auto _ : state) {
        rapidjson::Document doc;
        doc.Parse(text.data(), text.size());
        benchmark::DoNotOptimize(doc.HasParseError());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
#endif

void oursXML(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        pelkXMLDoc doc;
        bool ok = doc.parseXMLFromCString(text.data(), static_cast<long>(text.size()));
        benchmark::DoNotOptimize(ok);
        if (!ok) state.SkipWithError("parse failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

#ifdef OV_HAVE_PUGIXML
void peerXML(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        pugi::xml_document doc;
        // Copying, like ours, with the default (entity-decoding) options.
        benchmark::DoNotOptimize(doc.load_buffer(text.data(), text.size()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
#endif

// Reads every price and size of the book's ladders the way the exchange
// client does: member walks with the iterator and the double getters.
double walkOurs(pelkXMLDoc& doc, long& values) {
    double sum = 0;
    for (pelkXMLNodeIterator result(doc); !result.end(); result++) {
        if (*result.first() != "result") continue;
        for (pelkXMLNodeIterator runner(result.second()); !runner.end(); runner++) {
            if (*runner.first() != "runners") continue;
            for (pelkXMLNodeIterator ladder(runner.second()->find("ex")); !ladder.end(); ladder++) {
                for (pelkXMLNodeIterator pair(ladder.second()); !pair.end(); pair++) {
                    double value = 0;
                    if (pair.second()->getValue(value)) ++values;
                    sum += value;
                }
            }
        }
    }
    return sum;
}

void walkBookOurs(benchmark::State& state) {
    pelkXMLDoc doc;
    doc.parseJSONFromCString(book().data(), static_cast<long>(book().size()));
    long values = 0, calls = 0;
    allocations = 0;
    countAllocations = true;
    for (auto _ : state) {
        values = 0;
        benchmark::DoNotOptimize(walkOurs(doc, values));
        ++calls;
    }
    countAllocations = false;
    state.counters["values"] = benchmark::Counter(static_cast<double>(values), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["allocs_per_value"] = static_cast<double>(allocations) / static_cast<double>(values * calls);
}

// The whole life of one reply: parse, read every price and size, free.
void readBookOurs(benchmark::State& state) {
    for (auto _ : state) {
        pelkXMLDoc doc;
        doc.parseJSONFromCString(book().data(), static_cast<long>(book().size()));
        long values = 0;
        benchmark::DoNotOptimize(walkOurs(doc, values));
    }
}

#ifdef OV_HAVE_RAPIDJSON
double walkPeer(rapidjson::Document& doc) {
    double sum = 0;
    for (auto& result : doc["result"].GetArray())
        for (auto& runner : result["runners"].GetArray())
            for (auto& ladder : runner["ex"].GetObject())
                for (auto& pair : ladder.value.GetArray())
                    for (auto& member : pair.GetObject()) sum += member.value.GetDouble();
    return sum;
}

void readBookPeer(benchmark::State& state) {
    for (auto _ : state) {
        rapidjson::Document doc;
        doc.Parse(book().data(), book().size());
        benchmark::DoNotOptimize(walkPeer(doc));
    }
}

void walkBookPeer(benchmark::State& state) {
    rapidjson::Document doc;
    doc.Parse(book().data(), book().size());
    long values = 0, calls = 0;
    allocations = 0;
    countAllocations = true;
    for (auto _ : state) {
        values = 0;
        double sum = 0;
        for (auto& result : doc["result"].GetArray())
            for (auto& runner : result["runners"].GetArray())
                for (auto& ladder : runner["ex"].GetObject())
                    for (auto& pair : ladder.value.GetArray())
                        for (auto& member : pair.GetObject()) {
                            sum += member.value.GetDouble();
                            ++values;
                        }
        benchmark::DoNotOptimize(sum);
        ++calls;
    }
    countAllocations = false;
    state.counters["values"] = benchmark::Counter(static_cast<double>(values), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["allocs_per_value"] = static_cast<double>(allocations) / static_cast<double>(values * calls);
}
#endif

// A descendant search for a key the book does not hold ("//error", as a
// reply reader checks a successful reply): a walk over every node.
void findMissingOurs(benchmark::State& state) {
    pelkXMLDoc doc;
    doc.parseJSONFromCString(book().data(), static_cast<long>(book().size()));
    for (auto _ : state) benchmark::DoNotOptimize(doc.find("//error")->found());
}

#ifdef OV_HAVE_RAPIDJSON
const rapidjson::Value* findMember(const rapidjson::Value& value, const char* name) {
    if (value.IsObject()) {
        for (auto& member : value.GetObject()) {
            if (std::strcmp(member.name.GetString(), name) == 0) return &member.value;
            if (const rapidjson::Value* found = findMember(member.value, name)) return found;
        }
    } else if (value.IsArray()) {
        for (auto& element : value.GetArray())
            if (const rapidjson::Value* found = findMember(element, name)) return found;
    }
    return nullptr;
}

void findMissingPeer(benchmark::State& state) {
    rapidjson::Document doc;
    doc.Parse(book().data(), book().size());
    for (auto _ : state) benchmark::DoNotOptimize(findMember(doc, "error"));
}
#endif

// Writing the book back out: JSON (as the request bodies are written) and
// compact XML; both must stay linear in the size of the tree.
void writeJSONOurs(benchmark::State& state) {
    pelkXMLDoc doc;
    doc.parseJSONFromCString(book().data(), static_cast<long>(book().size()));
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = doc.AsJSON();
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void writeXMLOurs(benchmark::State& state) {
    pelkXMLDoc doc;
    doc.parseXMLFromCString(bookXML().data(), static_cast<long>(bookXML().size()));
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = doc.AsXML(nullptr, false);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

#ifdef OV_HAVE_RAPIDJSON
void writeJSONPeer(benchmark::State& state) {
    rapidjson::Document doc;
    doc.Parse(book().data(), book().size());
    size_t bytes = 0;
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        doc.Accept(writer);
        bytes = buffer.GetSize();
        benchmark::DoNotOptimize(buffer.GetString());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
#endif

#ifdef OV_HAVE_PUGIXML
struct StringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

void writeXMLPeer(benchmark::State& state) {
    pugi::xml_document doc;
    doc.load_buffer(bookXML().data(), bookXML().size());
    size_t bytes = 0;
    for (auto _ : state) {
        StringWriter out;
        doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
        bytes = out.text.size();
        benchmark::DoNotOptimize(out.text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
#endif

const int registered = [] {
    struct Input {
        const char* name;
        const std::string& (*text)();
    };
    for (const Input& input : {Input{"parse_json_sample", sample}, Input{"parse_json_book_1MB", book},
                               Input{"parse_json_menu_10MB", menu}, Input{"parse_json_100k_at_members", wideAtMembers},
                               Input{"parse_json_100k_plain_members", widePlainMembers}}) {
        auto text = input.text;
        benchmark::RegisterBenchmark((std::string(input.name) + "/ours").c_str(),
                                     [text](benchmark::State& s) { oursJSON(s, text()); });
#ifdef OV_HAVE_RAPIDJSON
        benchmark::RegisterBenchmark((std::string(input.name) + "/peer").c_str(),
                                     [text](benchmark::State& s) { peerJSON(s, text()); });
#endif
    }
    benchmark::RegisterBenchmark("walk_json_book_prices/ours", walkBookOurs);
    benchmark::RegisterBenchmark("read_json_book/ours", readBookOurs);
    benchmark::RegisterBenchmark("find_json_book_missing/ours", findMissingOurs);
    benchmark::RegisterBenchmark("write_json_book/ours", writeJSONOurs);
    benchmark::RegisterBenchmark("write_xml_book/ours", writeXMLOurs);
    for (const Input& input : {Input{"parse_xml_book", bookXML}, Input{"parse_xml_100k_attributes", wideAttributesXML},
                               Input{"parse_xml_100k_children", widePlainChildrenXML}}) {
        auto text = input.text;
        benchmark::RegisterBenchmark((std::string(input.name) + "/ours").c_str(),
                                     [text](benchmark::State& s) { oursXML(s, text()); });
#ifdef OV_HAVE_PUGIXML
        benchmark::RegisterBenchmark((std::string(input.name) + "/peer").c_str(),
                                     [text](benchmark::State& s) { peerXML(s, text()); });
#endif
    }
#ifdef OV_HAVE_RAPIDJSON
    benchmark::RegisterBenchmark("walk_json_book_prices/peer", walkBookPeer);
    benchmark::RegisterBenchmark("read_json_book/peer", readBookPeer);
    benchmark::RegisterBenchmark("find_json_book_missing/peer", findMissingPeer);
    benchmark::RegisterBenchmark("write_json_book/peer", writeJSONPeer);
#endif
#ifdef OV_HAVE_PUGIXML
    benchmark::RegisterBenchmark("write_xml_book/peer", writeXMLPeer);
#endif
    return 0;
}();

}  // namespace
