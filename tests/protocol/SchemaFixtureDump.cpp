// Prints, for every message of the schemas, "<full name> <hex>" of an instance
// with every field set by a fixed rule; fixture_check.py rebuilds the same
// instances in Python and compares the bytes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include "client.pb.h"
#include "client_agent.pb.h"
#include "grpc/health/v1/health.pb.h"
#include "messages.pb.h"
#include "prax_c.pb.h"

namespace {

using google::protobuf::Descriptor;
using google::protobuf::EnumDescriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

// The rule (also in fixture_check.py): seed = field number + length of the
// message's full name + 100 * element index.
uint64_t seedOf(const FieldDescriptor* f, int k)
{
    return static_cast<uint64_t>(f->number()) + f->containing_type()->full_name().size() + 100u * k;
}

uint32_t u32(const FieldDescriptor* f, int k)
{
    const uint32_t v = static_cast<uint32_t>(0x9E3779B9u * seedOf(f, k));
    return v ? v : 1u;
}

uint64_t u64(const FieldDescriptor* f, int k)
{
    const uint64_t v = 0x9E3779B97F4A7C15ull * seedOf(f, k);
    return v ? v : 1u;
}

std::string text(const FieldDescriptor* f, int k)
{
    return f->full_name() + "#" + std::to_string(k) + ":\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
}

std::string octets(const FieldDescriptor* f, int k)
{
    std::string out;
    for (int i = 0; i < f->number() + 8; ++i)
        out.push_back(static_cast<char>((seedOf(f, k) * 37 + static_cast<uint64_t>(i) * 11) & 0xFF));
    return out;
}

int highestEnumValue(const EnumDescriptor* e)
{
    int best = e->value(0)->number();
    for (int i = 1; i < e->value_count(); ++i)
        best = std::max(best, e->value(i)->number());
    return best;
}

void fill(Message* m, int depth);

void fillRepeated(Message* m, const FieldDescriptor* f, int depth)
{
    const Reflection* r = m->GetReflection();
    if (f->cpp_type() == FieldDescriptor::CPPTYPE_ENUM) {
        for (int i = 0; i < f->enum_type()->value_count(); ++i)
            r->AddEnumValue(m, f, f->enum_type()->value(i)->number());
        return;
    }
    for (int k = 0; k < 2; ++k) {
        switch (f->cpp_type()) {
        case FieldDescriptor::CPPTYPE_UINT32: r->AddUInt32(m, f, u32(f, k)); break;
        case FieldDescriptor::CPPTYPE_UINT64: r->AddUInt64(m, f, u64(f, k)); break;
        case FieldDescriptor::CPPTYPE_BOOL: r->AddBool(m, f, true); break;
        case FieldDescriptor::CPPTYPE_STRING:
            r->AddString(m, f, f->type() == FieldDescriptor::TYPE_BYTES ? octets(f, k) : text(f, k));
            break;
        case FieldDescriptor::CPPTYPE_MESSAGE: fill(r->AddMessage(m, f), depth + 1); break;
        default: std::fprintf(stderr, "unhandled type of %s\n", f->full_name().c_str()); std::exit(2);
        }
    }
}

void fill(Message* m, int depth)
{
    if (depth > 6) {
        std::fprintf(stderr, "nesting too deep at %s\n", m->GetDescriptor()->full_name().c_str());
        std::exit(2);
    }
    const Descriptor* d = m->GetDescriptor();
    const Reflection* r = m->GetReflection();
    for (int i = 0; i < d->field_count(); ++i) {
        const FieldDescriptor* f = d->field(i);
        if (f->is_repeated()) {
            fillRepeated(m, f, depth);
            continue;
        }
        switch (f->cpp_type()) {
        case FieldDescriptor::CPPTYPE_UINT32: r->SetUInt32(m, f, u32(f, 0)); break;
        case FieldDescriptor::CPPTYPE_UINT64: r->SetUInt64(m, f, u64(f, 0)); break;
        case FieldDescriptor::CPPTYPE_BOOL: r->SetBool(m, f, true); break;
        case FieldDescriptor::CPPTYPE_ENUM: r->SetEnumValue(m, f, highestEnumValue(f->enum_type())); break;
        case FieldDescriptor::CPPTYPE_STRING:
            r->SetString(m, f, f->type() == FieldDescriptor::TYPE_BYTES ? octets(f, 0) : text(f, 0));
            break;
        case FieldDescriptor::CPPTYPE_MESSAGE: fill(r->MutableMessage(m, f), depth + 1); break;
        default: std::fprintf(stderr, "unhandled type of %s\n", f->full_name().c_str()); std::exit(2);
        }
    }
}

void dump(const FileDescriptor* file)
{
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < file->message_type_count(); ++i) {
        const Descriptor* d = file->message_type(i);
        Message* m = google::protobuf::MessageFactory::generated_factory()->GetPrototype(d)->New();
        fill(m, 0);
        std::string body(m->ByteSizeLong(), '\0');
        if (!m->SerializeToArray(body.data(), static_cast<int>(body.size()))) {
            std::fprintf(stderr, "cannot serialise %s\n", d->full_name().c_str());
            std::exit(2);
        }
        std::string hex;
        for (unsigned char c : body) {
            hex.push_back(digits[c >> 4]);
            hex.push_back(digits[c & 15]);
        }
        std::printf("%s %s\n", d->full_name().c_str(), hex.c_str());
        delete m;
    }
}

}  // namespace

int main()
{
    dump(quilox::messages::Version::descriptor()->file());
    dump(quilox::prax_c_messages::PoliciesRequest::descriptor()->file());
    dump(quilox::client_agent_messages::PidRequest::descriptor()->file());
    dump(quilox::client_messages::DisconnectRequest::descriptor()->file());
    dump(grpc::health::v1::HealthCheckRequest::descriptor()->file());
    return 0;
}
