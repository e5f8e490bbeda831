#include "support/json_writer.h"

#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

namespace sga {

namespace {

// The settings are made once: building them is most of the cost of writing
// a small body. The builders are only read afterwards, from any thread, and
// never destroyed, since library threads may still write and read while the process
// exits.
const Json::StreamWriterBuilder& CompactWriterBuilder() {
    static const Json::StreamWriterBuilder* const builder = [] {
        auto* made = new Json::StreamWriterBuilder();
        (*made)["indentation"] = "";
        (*made)["emitUTF8"] = true;
        (*made)["commentStyle"] = "None";
        return made;
    }();
    return *builder;
}

const Json::CharReaderBuilder& StrictReaderBuilder() {
    // As strict as the classic reader: comments allowed, no trailing commas,
    // no byte-order mark, trailing text after the value ignored.
    static const Json::CharReaderBuilder* const builder = [] {
        auto* made = new Json::CharReaderBuilder();
        (*made)["allowTrailingCommas"] = false;
        (*made)["skipBom"] = false;
        return made;
    }();
    return *builder;
}

// Writers made by the compact builder, each with its stream, kept for
// reuse: making a writer and a stream costs more than writing a small body.
// A writer serves one body at a time. The pool is never destroyed, like the
// builder.
class CompactWriters {
public:
    struct Writer {
        std::unique_ptr<Json::StreamWriter> writer;
        std::ostringstream stream;
    };

    static CompactWriters& Instance() {
        static CompactWriters* const pool = new CompactWriters();
        return *pool;
    }

    // The pool is only tried: a thread never waits for it, and a child
    // process that forked while another thread held it still writes.
    std::unique_ptr<Writer> Take() {
        {
            std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
            if (lock.owns_lock() && !idle_.empty()) {
                std::unique_ptr<Writer> writer = std::move(idle_.back());
                idle_.pop_back();
                return writer;
            }
        }
        auto made = std::make_unique<Writer>();
        made->writer.reset(CompactWriterBuilder().newStreamWriter());
        return made;
    }

    // Only a writer that finished its body comes back (one that threw may be
    // left half way).
    void Give(std::unique_ptr<Writer> writer) {
        std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
        if (lock.owns_lock() && idle_.size() < kMaxIdle) idle_.push_back(std::move(writer));
    }

private:
    CompactWriters() { idle_.reserve(kMaxIdle); }  // giving one back never allocates
    // As many as threads writing bodies at the same moment, within reason.
    static constexpr std::size_t kMaxIdle = 16;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Writer>> idle_;
};

// The text, with ending appended when it is not null.
std::string WriteCompact(const Json::Value& value, const char* ending) {
    CompactWriters& pool = CompactWriters::Instance();
    std::unique_ptr<CompactWriters::Writer> writer = pool.Take();
    writer->stream.str(std::string());
    writer->stream.clear();
    writer->writer->write(value, &writer->stream);
    if (ending != nullptr) writer->stream << ending;
    std::string text = writer->stream.str();
    pool.Give(std::move(writer));
    return text;
}

std::string WriteWithoutNewline(const Json::Value& value) { return WriteCompact(value, nullptr); }

}  // namespace

std::string WriteCompactJson(const Json::Value& value) { return WriteCompact(value, "\n"); }

bool ParseJson(const std::string& text, Json::Value* value) {
    std::unique_ptr<Json::CharReader> reader(StrictReaderBuilder().newCharReader());
    std::string errors;
    try {
        return reader->parse(text.data(), text.data() + text.size(), value, &errors);
    } catch (const std::exception&) {
        // The reader throws on input nested deeper than its limit: that text
        // does not parse either.
        *value = Json::Value();
        return false;
    }
}

std::string ValueAsText(const Json::Value& value) {
    switch (value.type()) {
        case Json::nullValue: return std::string();
        case Json::stringValue: return value.asString();
        case Json::booleanValue: return value.asBool() ? "true" : "false";
        case Json::intValue:
        case Json::uintValue:
        case Json::realValue: return value.asString();
        case Json::arrayValue:
        case Json::objectValue: return WriteWithoutNewline(value);
    }
    return std::string();
}

std::string MemberAsText(const Json::Value& object, const char* name) {
    if (!object.isObject()) return std::string();
    return ValueAsText(object[name]);
}

}  // namespace sga
