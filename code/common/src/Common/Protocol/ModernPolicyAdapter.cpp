/*
 * Copies a modern policy between its protobuf message and the fixed-size record, one field at a
 * time. Small helpers settle the width differences: numbers are masked, keys are cut or
 * zero-filled, and texts go through the record's own text functions. Nothing is rejected on the
 * way, so an oversized value is shortened without an error. A field added to the record has to be
 * added to both directions by hand.
 */
#include "Protocol/ModernPolicyAdapter.h"

#include "Protocol/Utf8Cut.h"

#include "messages.pb.h"

#include <algorithm>
#include <cstring>

namespace quilox {
namespace {

template <std::size_t N>
void copyKey(std::uint8_t (&field)[N], const std::string& key) {
    // Copies at most N bytes and leaves the rest of the field untouched, so the field must already
    // be zero. A 16-byte key is followed by 112 zero bytes; of a 200-byte key the first 128 are
    // kept.
    std::memcpy(field, key.data(), std::min(key.size(), N));
}

template <std::size_t N>
std::string keyOf(const std::uint8_t (&field)[N]) {
    // The length is passed explicitly because key bytes may be zero. A key that arrived shorter
    // than the field therefore goes out with its zero filling, as 128 bytes.
    return std::string(reinterpret_cast<const char*>(field), N);
}

template <std::size_t N>
std::string messageText(const char (&field)[N]) {
    std::string text = ModernPolicy::text(field);
    // A text that fills its field may end inside a multi-byte character. Only that partial tail is
    // cut off here.
    text.resize(Utf8Cut::withoutIncompleteTail(text.data(), text.size()));
    return text;
}

// Keeps the low byte and does not saturate: 260 (0x104) becomes 4.
std::uint8_t low8(std::uint32_t value) {
    return static_cast<std::uint8_t>(value & 0xFFu);
}

}  // namespace

ModernPolicy ModernPolicyAdapter::toModernPolicy(const messages::ModernPolicy& m) {
    // The default member values zero the whole record, reserved bytes included. Short keys rely on
    // this for their filling, and operator== compares those bytes too.
    ModernPolicy r;
    r.policy_id = m.policy_id();
    r.side_type = low8(m.side_type());
    r.policy_type = low8(m.policy_type());
    r.apply_time = low8(m.apply_time());
    ModernPolicy::setText(r.policy_name, m.policy_name());
    r.is_enable = m.is_enable() ? 1 : 0;
    r.must_compress = m.must_compress() ? 1 : 0;
    r.policy_order = low8(m.policy_order());
    copyKey(r.encryption_key, m.encryption_key());
    copyKey(r.integrity_key, m.integrity_key());
    r.source_tunnel_type = low8(m.source_tunnel_type());
    ModernPolicy::setText(r.source_tunnel_value, m.source_tunnel_value());
    r.destination_tunnel_type = low8(m.destination_tunnel_type());
    ModernPolicy::setText(r.destination_tunnel_value, m.destination_tunnel_value());
    r.direction_type = low8(m.direction_type());
    r.protocol_type = low8(m.protocol_type());
    ModernPolicy::setText(r.source_port, m.source_port());
    ModernPolicy::setText(r.destination_port, m.destination_port());
    r.encryption_algorithm = m.encryption_algorithm();
    r.integrity_algorithm = m.integrity_algorithm();
    r.allow_nat = m.allow_nat() ? 1 : 0;
    // Addresses are copied as they are, with no change of byte order.
    r.nat_ip = m.nat_ip();
    r.tunnel_id = m.tunnel_id();
    r.virtual_ip_type = low8(m.virtual_ip_type());
    r.virtual_ip_value = m.virtual_ip_value();
    r.detail_source_tunnel_type = low8(m.detail_source_tunnel_type());
    r.detail_source_tunnel_value = m.detail_source_tunnel_value();
    r.detail_destination_tunnel_type = low8(m.detail_destination_tunnel_type());
    r.detail_destination_tunnel_value = m.detail_destination_tunnel_value();
    return r;
}

void ModernPolicyAdapter::toModernPolicyMessage(const ModernPolicy& r, messages::ModernPolicy* m) {
    m->set_policy_id(r.policy_id);
    m->set_policy_name(messageText(r.policy_name));
    m->set_policy_type(r.policy_type);
    m->set_side_type(r.side_type);
    m->set_apply_time(r.apply_time);
    m->set_policy_order(r.policy_order);
    m->set_encryption_algorithm(r.encryption_algorithm);
    m->set_encryption_key(keyOf(r.encryption_key));
    m->set_integrity_algorithm(r.integrity_algorithm);
    m->set_integrity_key(keyOf(r.integrity_key));
    m->set_source_tunnel_type(r.source_tunnel_type);
    m->set_source_tunnel_value(messageText(r.source_tunnel_value));
    m->set_destination_tunnel_type(r.destination_tunnel_type);
    m->set_destination_tunnel_value(messageText(r.destination_tunnel_value));
    m->set_direction_type(r.direction_type);
    m->set_protocol_type(r.protocol_type);
    m->set_source_port(messageText(r.source_port));
    m->set_destination_port(messageText(r.destination_port));
    m->set_nat_ip(r.nat_ip);
    // Any non-zero byte counts as true, though the other direction writes just 0 or 1.
    m->set_is_enable(r.is_enable != 0);
    m->set_must_compress(r.must_compress != 0);
    m->set_allow_nat(r.allow_nat != 0);
    m->set_tunnel_id(r.tunnel_id);
    m->set_virtual_ip_type(r.virtual_ip_type);
    m->set_virtual_ip_value(r.virtual_ip_value);
    m->set_detail_source_tunnel_type(r.detail_source_tunnel_type);
    m->set_detail_source_tunnel_value(r.detail_source_tunnel_value);
    m->set_detail_destination_tunnel_type(r.detail_destination_tunnel_type);
    m->set_detail_destination_tunnel_value(r.detail_destination_tunnel_value);
}

}  // namespace quilox
