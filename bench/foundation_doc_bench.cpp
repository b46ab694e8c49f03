// Parsing the exchange's replies into the document model against the
// libraries a user would pick instead: RapidJSON's DOM for JSON, pugixml
// for XML. Inputs: a real market-book reply, a synthetic 1 MB market book
// (20 runners, 350 back, lay and traded price-size pairs each), a synthetic
// 10 MB navigation menu, an XML rendering of the book, a catalogue, and
// wide lists of attributes, "@" members and plain members.
//
// Beside the warm loops (parse and free, again and again, in one process):
// the parse alone; the first parse of a fresh process, which also pays for
// faulting in new memory, with the bytes it allocates per byte of input;
// and the menu's shape from 1 MB to 64 MB, whose time per byte must stay
// flat.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/doc/doc_document.h"
#include "foundation/doc/doc_iterator.h"
#include "bench/support/navigation_menu.h"
#include "foundation/files.h"

#ifdef OV_HAVE_RAPIDJSON
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
// RapidJSON's member iterator compares with a != that C++20 also finds
// reversed: clang warns at every loop over an object, here in our code.
#ifdef __clang__
#pragma clang diagnostic ignored "-Wambiguous-reversed-operator"
#endif
#endif
#ifdef OV_HAVE_PUGIXML
#include <pugixml.hpp>
#endif

// Allocation counting: every malloc (operator new included), calloc,
// realloc and aligned allocation goes through here on glibc. Calls are
// counted for the walk benchmarks, bytes for the first parse. The bytes
// also count memory mapped outside malloc (our node pool's regions and
// large text copies call mmap; glibc's own calls do not come here), net of
// what is unmapped meanwhile, so a parse's cost is its whole memory.
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* p, size_t size);
extern "C" void* __libc_memalign(size_t alignment, size_t size);
namespace {
bool countAllocations = false;
long allocations = 0;
long long allocatedBytes = 0;
long long mappedBytes = 0;  // net of unmaps, within allocatedBytes
inline void noteAllocation(size_t size)
{
    if (!countAllocations)
        return;
    ++allocations;
    allocatedBytes += static_cast<long long>(size);
}
inline void noteMapping(long long bytes)
{
    if (!countAllocations)
        return;
    allocatedBytes += bytes;
    mappedBytes += bytes;
}
}  // namespace
extern "C" void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset)
{
    const long result = syscall(SYS_mmap, address, length, protection, flags, fd, offset);
    if (result == -1)
        return MAP_FAILED;
    noteMapping(static_cast<long long>(length));
    return reinterpret_cast<void*>(result);
}
extern "C" int munmap(void* address, size_t length)
{
    const long result = syscall(SYS_munmap, address, length);
    if (result == 0)
        noteMapping(-static_cast<long long>(length));
    return static_cast<int>(result);
}
extern "C" void* malloc(size_t size)
{
    noteAllocation(size);
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size)
{
    noteAllocation(count * size);
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* p, size_t size)
{
    noteAllocation(size);
    return __libc_realloc(p, size);
}
extern "C" void* aligned_alloc(size_t alignment, size_t size)
{
    noteAllocation(size);
    return __libc_memalign(alignment, size);
}
extern "C" int posix_memalign(void** out, size_t alignment, size_t size)
{
    noteAllocation(size);
    void* p = __libc_memalign(alignment, size);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}

namespace {

std::string readFixture(const char* relative)
{
    namespace fs = std::filesystem;
    char* text = pelkReadFile((fs::path(OV_FIXTURES_DIR) / relative).string().c_str());
    if (!text)
        return {};
    std::string result(text);
    std::free(text);
    return result;
}

std::string price(int runner, int step, int side)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", 1.01 + step * 0.37 + runner * 0.01 + side * 0.001);
    return text;
}

std::string makeBookJSON()
{
    std::string text =
        R"({"jsonrpc":"2.0","result":[{"marketId":"1.234567890","isMarketDataDelayed":false,)"
        R"("status":"OPEN","betDelay":0,"inplay":false,"totalMatched":123456.78,"runners":[)";
    const char* sides[] = {"availableToBack", "availableToLay", "tradedVolume"};
    for (int r = 0; r < 20; ++r) {
        if (r)
            text += ',';
        text +=
            R"({"selectionId":)" + std::to_string(1000000 + r)
            + R"(,"handicap":0.0,"status":"ACTIVE","lastPriceTraded":2.5,"totalMatched":1234.5,"ex":{)";
        for (int s = 0; s < 3; ++s) {
            if (s)
                text += ',';
            text += std::string("\"") + sides[s] + "\":[";
            for (int i = 0; i < 350; ++i) {
                if (i)
                    text += ',';
                text += R"({"price":)" + price(r, i, s) + R"(,"size":)"
                        + std::to_string(10 + (i * 7 + r) % 900) + "." + std::to_string(i % 100)
                        + "}";
            }
            text += ']';
        }
        text += "}}";
    }
    text += "]}],\"id\":1}";
    return text;
}

std::string makeBookXML()
{
    std::string text =
        "<?xml version=\"1.0\"?>\n<marketBook marketId=\"1.234567890\"><status>OPEN</status>"
        "<totalMatched>123456.78</totalMatched><runners>";
    const char* sides[] = {"availableToBack", "availableToLay", "tradedVolume"};
    for (int r = 0; r < 20; ++r) {
        text += "<runner selectionId=\"" + std::to_string(1000000 + r)
                + "\"><status>ACTIVE</status><ex>";
        for (int s = 0; s < 3; ++s) {
            text += std::string("<") + sides[s] + ">";
            for (int i = 0; i < 350; ++i)
                text += "<ps><price>" + price(r, i, s) + "</price><size>"
                        + std::to_string(10 + (i * 7 + r) % 900) + "." + std::to_string(i % 100)
                        + "</size></ps>";
            text += std::string("</") + sides[s] + ">";
        }
        text += "</ex></runner>";
    }
    text += "</runners></marketBook>";
    return text;
}

// One element with 100,000 attributes, one object with 100,000 "@"
// members, and the same object with plain members: parsing must take the
// same time per byte whatever the shape.
constexpr int wideCount = 100000;

// `pattern` takes the separator (none before the first item), then the
// item's number twice.
std::string makeWide(const char* open, const char* pattern, const char* separator,
                     const char* close)
{
    std::string text = open;
    char item[64];
    for (int i = 0; i < wideCount; ++i) {
        std::snprintf(item, sizeof item, pattern, i ? separator : "", i, i);
        text += item;
    }
    return text + close;
}

const std::string& wideAttributesXML()
{
    static const std::string text = makeWide("<e", "%s a%d=\"v%d\"", "", "/>");
    return text;
}
const std::string& wideAtMembers()
{
    static const std::string text = makeWide("{\"e\":{", "%s\"@a%d\":\"v%d\"", ",", "}}");
    return text;
}
const std::string& widePlainMembers()
{
    static const std::string text = makeWide("{\"e\":{", "%s\"a%d\":\"v%d\"", ",", "}}");
    return text;
}
const std::string& widePlainChildrenXML()
{
    static const std::string text = makeWide("<e>", "%s<c>v%d.%d</c>", "", "</e>");
    return text;
}

const std::string& sample()
{
    static const std::string text = readFixture("api-ng-samples/list_market_book.json");
    return text;
}
const std::string& book()
{
    static const std::string text = makeBookJSON();
    return text;
}
const std::string& menu()
{
    static const std::string text = makeNavigationMenu(10u << 20);
    return text;
}
// A catalogue: 400 copies of the catalogue reply sample in one array.
const std::string& catalogue()
{
    static const std::string text = [] {
        const std::string one = readFixture("api-ng-samples/list_market_catalogue.json");
        if (one.empty())
            return std::string();
        std::string all = "[";
        for (int i = 0; i < 400; ++i)
            (all += i ? "," : "") += one;
        return all + "]";
    }();
    return text;
}
const std::string& bookXML()
{
    static const std::string text = makeBookXML();
    return text;
}

void oursJSON(benchmark::State& state, const std::string& text)
{
    if (text.empty()) {
        state.SkipWithError("input missing");
        return;
    }
    for (auto _ : state) {
        pelkXMLDoc doc;
        bool ok = doc.parseJSONFromCString(text.data(), static_cast<long>(text.size()));
        benchmark::DoNotOptimize(ok);
        if (!ok)
            state.SkipWithError("parse failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

#ifdef OV_HAVE_RAPIDJSON
void peerJSON(benchmark::State& state, const std::string& text)
{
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

void oursXML(benchmark::State& state, const std::string& text)
{
    for (auto _ : state) {
        pelkXMLDoc doc;
        bool ok = doc.parseXMLFromCString(text.data(), static_cast<long>(text.size()));
        benchmark::DoNotOptimize(ok);
        if (!ok)
            state.SkipWithError("parse failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

#ifdef OV_HAVE_PUGIXML
void peerXML(benchmark::State& state, const std::string& text)
{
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
double walkOurs(pelkXMLDoc& doc, long& valuesRead)
{
    // Counted in a local, as the peer's walk does: a count kept through a
    // reference would be written to memory at every value.
    long values = 0;
    double sum = 0;
    for (pelkXMLNodeIterator result(doc); !result.end(); result++) {
        if (*result.first() != "result")
            continue;
        for (pelkXMLNodeIterator runner(result.second()); !runner.end(); runner++) {
            if (*runner.first() != "runners")
                continue;
            for (pelkXMLNodeIterator ladder(runner.second()->find("ex")); !ladder.end(); ladder++) {
                for (pelkXMLNodeIterator pair(ladder.second()); !pair.end(); pair++) {
                    double value = 0;
                    if (pair.second()->getValue(value))
                        ++values;
                    sum += value;
                }
            }
        }
    }
    valuesRead = values;
    return sum;
}

void walkBookOurs(benchmark::State& state)
{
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
    state.counters["values"] = benchmark::Counter(static_cast<double>(values),
                                                  benchmark::Counter::kIsIterationInvariantRate);
    state.counters["allocs_per_value"] =
        static_cast<double>(allocations) / static_cast<double>(values * calls);
}

// The whole life of one reply: parse, read every price and size, free.
void readBookOurs(benchmark::State& state)
{
    for (auto _ : state) {
        pelkXMLDoc doc;
        doc.parseJSONFromCString(book().data(), static_cast<long>(book().size()));
        long values = 0;
        benchmark::DoNotOptimize(walkOurs(doc, values));
    }
}

#ifdef OV_HAVE_RAPIDJSON
double walkPeer(rapidjson::Document& doc)
{
    double sum = 0;
    for (auto& result : doc["result"].GetArray())
        for (auto& runner : result["runners"].GetArray())
            for (auto& ladder : runner["ex"].GetObject())
                for (auto& pair : ladder.value.GetArray())
                    for (auto& member : pair.GetObject())
                        sum += member.value.GetDouble();
    return sum;
}

void readBookPeer(benchmark::State& state)
{
    for (auto _ : state) {
        rapidjson::Document doc;
        doc.Parse(book().data(), book().size());
        benchmark::DoNotOptimize(walkPeer(doc));
    }
}

void walkBookPeer(benchmark::State& state)
{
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
    state.counters["values"] = benchmark::Counter(static_cast<double>(values),
                                                  benchmark::Counter::kIsIterationInvariantRate);
    state.counters["allocs_per_value"] =
        static_cast<double>(allocations) / static_cast<double>(values * calls);
}
#endif

// A descendant search for a key the book does not hold ("//error", as a
// reply reader checks a successful reply): a walk over every node.
void findMissingOurs(benchmark::State& state)
{
    pelkXMLDoc doc;
    doc.parseJSONFromCString(book().data(), static_cast<long>(book().size()));
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.find("//error")->found());
}

#ifdef OV_HAVE_RAPIDJSON
const rapidjson::Value* findMember(const rapidjson::Value& value, const char* name)
{
    if (value.IsObject()) {
        for (auto& member : value.GetObject()) {
            if (std::strcmp(member.name.GetString(), name) == 0)
                return &member.value;
            if (const rapidjson::Value* found = findMember(member.value, name))
                return found;
        }
    } else if (value.IsArray()) {
        for (auto& element : value.GetArray())
            if (const rapidjson::Value* found = findMember(element, name))
                return found;
    }
    return nullptr;
}

void findMissingPeer(benchmark::State& state)
{
    rapidjson::Document doc;
    doc.Parse(book().data(), book().size());
    for (auto _ : state)
        benchmark::DoNotOptimize(findMember(doc, "error"));
}
#endif

// Writing the book back out: JSON (as the request bodies are written) and
// compact XML; both must stay linear in the size of the tree.
void writeJSONOurs(benchmark::State& state)
{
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

void writeXMLOurs(benchmark::State& state)
{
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
void writeJSONPeer(benchmark::State& state)
{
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
    void write(const void* data, size_t size) override
    {
        text.append(static_cast<const char*>(data), size);
    }
};

void writeXMLPeer(benchmark::State& state)
{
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

// ---- Parse alone, first parse in a fresh process, and the menu's scale.

struct JSONInput {
    const char* name;
    const std::string& (*text)();
};
const JSONInput jsonInputs[] = {
    {"sample", sample}, {"book_1MB", book}, {"menu_10MB", menu}, {"catalogue", catalogue}};

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One parse and one free, timed apart; the bytes the parse allocated
// through malloc or mapped (our node pool's regions and large text copies:
// a mapping is counted whole, faulted in or not), and the process's
// resident growth over the parse.
struct ParseCost {
    double parse = 0;
    double free = 0;
    long long bytes = 0;  // malloc'd and mapped
    long long mapped = 0;
    long long resident = 0;
};

long long residentBytes();

ParseCost parseOnce(const std::string& text, bool ours)
{
    ParseCost cost;
    allocatedBytes = 0;
    mappedBytes = 0;
    const long long residentBefore = residentBytes();
    countAllocations = true;
    Clock::time_point start = Clock::now();
    if (ours) {
        auto* doc = new pelkXMLDoc;
        doc->parseJSONFromCString(text.data(), static_cast<long>(text.size()));
        cost.parse = secondsSince(start);
        countAllocations = false;
        cost.resident = residentBytes() - residentBefore;
        start = Clock::now();
        delete doc;
    } else {
#ifdef OV_HAVE_RAPIDJSON
        auto* doc = new rapidjson::Document;
        doc->Parse(text.data(), text.size());
        cost.parse = secondsSince(start);
        countAllocations = false;
        cost.resident = residentBytes() - residentBefore;
        start = Clock::now();
        delete doc;
#endif
    }
    cost.free = secondsSince(start);
    cost.bytes = allocatedBytes;
    cost.mapped = mappedBytes;
    return cost;
}

// Parse alone: the document is freed outside the timed part.
void parseOnly(benchmark::State& state, const std::string& text, bool ours)
{
    if (text.empty()) {
        state.SkipWithError("input missing");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(parseOnce(text, ours).parse);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// A child started by firstParse(): "input:side" in this variable makes the
// process parse that input once, print its cost and end before main.
constexpr const char* childVariable = "OV_DOC_BENCH_FIRST_PARSE";

// The process's resident bytes.
long long residentBytes()
{
    long long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lld %lld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

template <class Doc, class Parse>
void refreshWith(const std::string& text, Parse parse)
{
    auto* old = new Doc;
    parse(*old, text);
    auto* fresh = new Doc;
    parse(*fresh, text);
    delete old;
    delete fresh;
}

// A menu refresh: the old menu and the new one alive together, then both
// freed; a second later a small reply is parsed, as a running server
// would. Prints the resident bytes gained over the process's before the
// menus, then the seconds the whole took.
[[noreturn]] void runRefreshChild(bool ours)
{
    const std::string& text = menu();
    const std::string& reply = sample();
    const long long before = residentBytes();
    const Clock::time_point start = Clock::now();
    if (ours) {
        refreshWith<pelkXMLDoc>(text, [](pelkXMLDoc& doc, const std::string& json) {
            doc.parseJSONFromCString(json.data(), static_cast<long>(json.size()));
        });
    } else {
#ifdef OV_HAVE_RAPIDJSON
        refreshWith<rapidjson::Document>(text,
                                         [](rapidjson::Document& doc, const std::string& json) {
                                             doc.Parse(json.data(), json.size());
                                         });
#endif
    }
    const double seconds = secondsSince(start);
    usleep(1100 * 1000);
    if (ours) {
        pelkXMLDoc doc;
        doc.parseJSONFromCString(reply.data(), static_cast<long>(reply.size()));
    } else {
#ifdef OV_HAVE_RAPIDJSON
        rapidjson::Document doc;
        doc.Parse(reply.data(), reply.size());
#endif
    }
    std::printf("%.9f 0 %lld 1\n", seconds, residentBytes() - before);
    std::fflush(stdout);
    _exit(0);
}

[[noreturn]] void runChild(const char* what)
{
    const std::string spec = what;
    const size_t colon = spec.find(':');
    const std::string name = spec.substr(0, colon);
    const bool ours = spec.substr(colon + 1) == "ours";
    if (name == "refresh")
        runRefreshChild(ours);
    for (const JSONInput& input : jsonInputs) {
        if (name != input.name)
            continue;
        const std::string& text = input.text();  // made before the clock starts
        const ParseCost cost = parseOnce(text, ours);
        std::printf("%.9f %.9f %lld %zu %lld %lld\n", cost.parse, cost.free, cost.bytes,
                    text.size(), cost.resident, cost.mapped);
        std::fflush(stdout);
        _exit(0);
    }
    _exit(2);
}

// Runs one child; false when it could not start or said nothing.
bool childCost(const char* input, bool ours, ParseCost& cost, size_t& size)
{
    int out[2];
    if (pipe(out) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string variable =
        std::string(childVariable) + "=" + input + (ours ? ":ours" : ":peer");
    char* argv[] = {const_cast<char*>("foundation_doc_bench"), nullptr};
    char* envp[] = {const_cast<char*>(variable.c_str()), nullptr};
    pid_t pid = 0;
    const int started = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string reply;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        reply.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    if (started != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return std::sscanf(reply.c_str(), "%lf %lf %lld %zu %lld %lld", &cost.parse, &cost.free,
                       &cost.bytes, &size, &cost.resident, &cost.mapped)
           >= 4;
}

// Fresh processes per first-parse row: pairs of ours and the peer's, the
// pair's first alternating.
constexpr int firstParsePairs = 21;

double medianOf(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

// The first parse of a fresh process (also the free when `withFree`), one
// child per parse, ours and the peer's in turn: a loaded machine slows a
// stretch of children, both of a pair alike, so the row's ratio is the
// median over the pairs of ours over the peer's (printed as the row's
// "ratio" line), and its time our median. Reports the bytes allocated
// (through malloc and mapped), the mapped bytes alone and the resident
// growth, each per byte of input, of ours and of the peer.
void firstParse(benchmark::State& state, const char* input, bool withFree, const std::string& row)
{
#ifdef OV_HAVE_RAPIDJSON
    const int sides = 2;
#else
    const int sides = 1;
#endif
    std::vector<double> times[2];
    std::vector<double> ratios;
    ParseCost last[2];
    size_t size = 0;
    for (auto _ : state) {
        for (int pair = 0; pair < firstParsePairs; ++pair) {
            double time[2] = {0, 0};
            for (int k = 0; k < sides; ++k) {
                const int side = sides == 1 ? 0 : (k + pair) % 2;  // 0 ours, 1 the peer
                if (!childCost(input, side == 0, last[side], size) || size == 0) {
                    state.SkipWithError("child failed");
                    return;
                }
                time[side] = withFree ? last[side].parse + last[side].free : last[side].parse;
                times[side].push_back(time[side]);
            }
            if (sides == 2 && time[1] > 0)
                ratios.push_back(time[0] / time[1]);
        }
        state.SetIterationTime(medianOf(times[0]));
    }
    const auto perByte = [size](long long bytes) {
        return static_cast<double>(bytes) / static_cast<double>(size);
    };
    state.counters["alloc_bytes_per_byte"] = perByte(last[0].bytes);
    state.counters["mapped_bytes_per_byte"] = perByte(last[0].mapped);
    state.counters["resident_bytes_per_byte"] = perByte(last[0].resident);
    if (sides == 1)
        return;
    state.counters["peer_ms"] = medianOf(times[1]) * 1e3;
    state.counters["peer_alloc_bytes_per_byte"] = perByte(last[1].bytes);
    state.counters["peer_resident_bytes_per_byte"] = perByte(last[1].resident);
    std::printf("ratio %-50s ours/peer = %.3f\n", row.c_str(), medianOf(ratios));
    std::fflush(stdout);
}

// Two menus parsed, freed and a second waited: the resident memory the
// process keeps after them, in MB, and the time the menus took.
void residentAfterRefresh(benchmark::State& state, bool ours)
{
    double growth = 0;
    for (auto _ : state) {
        ParseCost cost;
        size_t unused = 0;
        if (!childCost("refresh", ours, cost, unused)) {
            state.SkipWithError("child failed");
            return;
        }
        state.SetIterationTime(cost.parse);
        growth = static_cast<double>(cost.bytes) / (1 << 20);
    }
    state.counters["resident_growth_MB"] = growth;
}

// The menu's shape at sizes from 1 MB to 64 MB; each made on first use.
const std::string& menuOf(int megabytes)
{
    static std::string texts[65];
    std::string& text = texts[megabytes];
    if (text.empty())
        text = makeNavigationMenu(static_cast<size_t>(megabytes) << 20);
    return text;
}

// A warm row runs untimed parses first, so the pool and the heap have
// their memory before the clock starts (the first parse of a fresh
// process is its own row), and runs a large input long enough for many
// iterations: without both, a 10 MB row stopped after its one cold parse.
// Large means every input from about 1 MB: the wide lists' first parse
// alone, which faults in their memory, took longer than a short row runs.
benchmark::internal::Benchmark* warm(benchmark::internal::Benchmark* bench, bool large)
{
    bench->MinWarmUpTime(large ? 1.0 : 0.2);
    if (large)
        bench->MinTime(2.0);
    return bench;
}

const int child = [] {
    if (const char* what = std::getenv(childVariable))
        runChild(what);
    // The warm rows' heap keeps what it got, whatever the rows before: by
    // default glibc gives the top of its heap back at every free of a
    // large document (and maps large blocks afresh each time) until some
    // earlier row happens to raise its thresholds, so a peer's "warm" parse
    // faulted its memory in again or not depending on the rows run before
    // it. The first-parse children keep the defaults.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    return 0;
}();

const int registered = [] {
    struct Input {
        const char* name;
        const std::string& (*text)();
    };
    for (const Input& input :
         {Input{"parse_json_sample", sample}, Input{"parse_json_book_1MB", book},
          Input{"parse_json_menu_10MB", menu}, Input{"parse_json_100k_at_members", wideAtMembers},
          Input{"parse_json_100k_plain_members", widePlainMembers}}) {
        auto text = input.text;
        const bool large = text != sample;
        warm(benchmark::RegisterBenchmark((std::string(input.name) + "/ours").c_str(),
                                          [text](benchmark::State& s) { oursJSON(s, text()); }),
             large);
#ifdef OV_HAVE_RAPIDJSON
        warm(benchmark::RegisterBenchmark((std::string(input.name) + "/peer").c_str(),
                                          [text](benchmark::State& s) { peerJSON(s, text()); }),
             large);
#endif
    }
    warm(benchmark::RegisterBenchmark("parse_json_catalogue/ours",
                                      [](benchmark::State& s) { oursJSON(s, catalogue()); }),
         true);
#ifdef OV_HAVE_RAPIDJSON
    warm(benchmark::RegisterBenchmark("parse_json_catalogue/peer",
                                      [](benchmark::State& s) { peerJSON(s, catalogue()); }),
         true);
#endif
    for (const JSONInput& input : jsonInputs) {
        const std::string name = input.name;
        auto text = input.text;
        for (const bool ours : {true, false}) {
#ifndef OV_HAVE_RAPIDJSON
            if (!ours)
                continue;
#endif
            const std::string side = ours ? "/ours" : "/peer";
            warm(benchmark::RegisterBenchmark(
                     ("parse_only_json_" + name + side).c_str(),
                     [text, ours](benchmark::State& s) { parseOnly(s, text(), ours); }),
                 text != sample)
                ->UseManualTime();
        }
    }
    for (const int megabytes : {1, 4, 16, 64}) {
        const std::string name = "parse_json_menu_shape_" + std::to_string(megabytes) + "MB";
        warm(benchmark::RegisterBenchmark(
                 (name + "/ours").c_str(),
                 [megabytes](benchmark::State& s) { oursJSON(s, menuOf(megabytes)); }),
             true)
            ->Unit(benchmark::kMillisecond);
#ifdef OV_HAVE_RAPIDJSON
        warm(benchmark::RegisterBenchmark(
                 (name + "/peer").c_str(),
                 [megabytes](benchmark::State& s) { peerJSON(s, menuOf(megabytes)); }),
             true)
            ->Unit(benchmark::kMillisecond);
#endif
    }
    benchmark::RegisterBenchmark("walk_json_book_prices/ours", walkBookOurs);
    benchmark::RegisterBenchmark("read_json_book/ours", readBookOurs);
    benchmark::RegisterBenchmark("find_json_book_missing/ours", findMissingOurs);
    benchmark::RegisterBenchmark("write_json_book/ours", writeJSONOurs);
    benchmark::RegisterBenchmark("write_xml_book/ours", writeXMLOurs);
    for (const Input& input :
         {Input{"parse_xml_book", bookXML}, Input{"parse_xml_100k_attributes", wideAttributesXML},
          Input{"parse_xml_100k_children", widePlainChildrenXML}}) {
        auto text = input.text;
        warm(benchmark::RegisterBenchmark((std::string(input.name) + "/ours").c_str(),
                                          [text](benchmark::State& s) { oursXML(s, text()); }),
             true);
#ifdef OV_HAVE_PUGIXML
        warm(benchmark::RegisterBenchmark((std::string(input.name) + "/peer").c_str(),
                                          [text](benchmark::State& s) { peerXML(s, text()); }),
             true);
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

    // Cold rows, apart from the warm ones: fresh processes in pairs of ours
    // and the peer's, compared by the median over the pairs.
    for (const JSONInput& input : jsonInputs) {
        const char* id = input.name;
        for (const bool withFree : {false, true}) {
            const std::string row =
                (withFree ? "first_parse_free_json_" : "first_parse_json_") + std::string(id);
            benchmark::RegisterBenchmark(
                row.c_str(),
                [id, withFree, row](benchmark::State& s) { firstParse(s, id, withFree, row); })
                ->UseManualTime()
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        }
    }
    for (const bool ours : {true, false}) {
#ifndef OV_HAVE_RAPIDJSON
        if (!ours)
            continue;
#endif
        benchmark::RegisterBenchmark(ours ? "resident_after_two_menus/ours"
                                          : "resident_after_two_menus/peer",
                                     [ours](benchmark::State& s) { residentAfterRefresh(s, ours); })
            ->UseManualTime()
            ->Iterations(2)
            ->Unit(benchmark::kMillisecond);
    }
    return 0;
}();

}  // namespace
