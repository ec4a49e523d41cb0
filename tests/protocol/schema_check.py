"""Independent check of the generated Python stubs: files, packages, imports,
message counts, every field's number, type and name, the services' method
paths and kinds, and known wire encodings.

Usage: schema_check.py STUB_DIR
"""
import sys
import unittest

sys.path.insert(0, sys.argv[1])

import client_agent_pb2  # noqa: E402
import client_agent_pb2_grpc  # noqa: E402
import client_pb2  # noqa: E402
import client_pb2_grpc  # noqa: E402
import health_pb2  # noqa: E402
import health_pb2_grpc  # noqa: E402
import messages_pb2  # noqa: E402
import prax_c_pb2  # noqa: E402
import prax_c_pb2_grpc  # noqa: E402
from google.protobuf import descriptor_pb2  # noqa: E402
from google.protobuf.descriptor import FieldDescriptor as FD  # noqa: E402
from google.protobuf.message import DecodeError  # noqa: E402

# file, package, imports, message count
FILES = [
    (messages_pb2, "messages.proto", "quilox.messages", [], 53),
    (prax_c_pb2, "prax_c.proto", "quilox.prax_c_messages",
     ["messages.proto", "google/protobuf/empty.proto"], 9),
    (client_agent_pb2, "client_agent.proto", "quilox.client_agent_messages",
     ["google/protobuf/empty.proto"], 11),
    (client_pb2, "client.proto", "quilox.client_messages", [], 2),
]

# "number type name" per field, in number order.
FIELDS = {
    "quilox.messages.OsVersion": (
        "1 uint32 version; 2 uint32 edition; 3 uint32 build_number; 4 bool x64; "
        "5 string android_plain_version; 6 uint32 release_id"
    ),
    "quilox.messages.Version": "1 uint32 major; 2 uint32 minor; 3 uint32 release; 4 uint32 revision",
    "quilox.messages.ClientInfo": (
        "1 bytes pcid; 2 OsVersion os_version; 3 string domain_name; 4 string host_name; "
        "5 string user_name; 6 uint32 driver_type; 7 uint32 vendor_id; "
        "8 uint32 client_type; 9 Version client_version; 10 uint32 client_running_mode; "
        "11 uint32 token_type; 12 bytes token_serial_number; 13 bytes mac_address; "
        "14 string real_ip; 15 string server_ip; 16 string running_place; "
        "17 bool autologin_status; 18 string time_zone_info; 19 string language_info; "
        "20 string resolution_info; 21 string default_browser; "
        "22 bool is_qc_protection_version; 23 uint32 keep_alive_port; "
        "24 uint32 client_platform"
    ),
    "quilox.messages.PinPolicy": "1 bool force_pin_complexity; 2 uint32 min_pin_length",
    "quilox.messages.SymmetricAuthenticationMessage1": "1 uint64 user_id; 2 bytes client_nonce; 3 ClientInfo client_info",
    "quilox.messages.SymmetricAuthenticationMessage2": "1 bytes server_nonce; 2 uint32 authentication_type; 3 Version server_version",
    "quilox.messages.SymmetricAuthenticationMessage3": "1 bytes random_sequence; 2 bytes encrypted_fields",
    "quilox.messages.SymmetricAuthenticationMessage4": "1 bytes random_sequence; 2 bytes encrypted_fields",
    "quilox.messages.AsymmetricAuthenticationMessage1": "1 string user_name; 2 bool cert_req; 3 ClientInfo client_info",
    "quilox.messages.AsymmetricAuthenticationMessage2": "1 bytes server_nonce; 2 bool cert_req; 4 Version server_version",
    "quilox.messages.AsymmetricAuthenticationMessage3SignedContent": "1 bytes client_nonce; 2 bytes server_nonce; 3 uint32 server_id",
    "quilox.messages.AsymmetricAuthenticationMessage3": "1 bytes signature",
    "quilox.messages.AsymmetricAuthenticationMessage4SignedContent": (
        "1 bytes server_nonce; 2 bytes client_nonce; 3 string user_name; "
        "4 uint64 user_id; 5 bytes encrypted_key"
    ),
    "quilox.messages.AsymmetricAuthenticationMessage4": "1 bytes signature",
    "quilox.messages.MfaTypeRequest": (
        "1 MfaType type; 2 repeated MfaType types; 3 string phone_number; "
        "4 uint32 seconds_for_new_otp"
    ),
    "quilox.messages.MfaOTP": "1 string otp",
    "quilox.messages.MfaRegisterPhoneByQrCodeMessage": "1 string qr_code",
    "quilox.messages.ClientOptionsMessage": (
        "1 bool enable_keep_alive; 2 bool lock_token; 3 bool force_change_pin; "
        "4 PinPolicy pin_policy; 5 string update_hash; 6 string update_url; "
        "7 bool enable_notify_updates; 8 string client_virtual_ip; "
        "9 bool is_update_enable"
    ),
    "quilox.messages.SystemReadyMessage": (
        "1 string last_login_time; 2 string personal_name; 3 string user_name; "
        "4 string last_login_ip; 5 string offline_message; 6 string token_serial; "
        "7 string host_name; 8 string expiration_datetime; 9 string time_limit"
    ),
    "quilox.messages.ErrorMessage": "1 uint32 code; 2 string message",
    "quilox.messages.KeepAliveMessage": "1 uint32 id; 2 bytes user_hmac",
    "quilox.messages.AdminBroadcastMessage": "1 string admin_message",
    "quilox.messages.LogoutMessage": "1 uint32 id; 2 uint32 reason; 3 bytes user_hmac; 4 string logout_reason",
    "quilox.client_messages.DisconnectRequest": "1 uint32 zone_number; 2 string client_message; 3 string server_message",
    "quilox.messages.ServerAccessPolicy": (
        "1 uint32 policy_id; 2 uint32 server_ip; 3 uint32 server_subnetmask; "
        "4 uint32 start_index; 5 uint32 start_port; 6 uint32 end_port; "
        "7 uint32 action_type; 8 uint32 protocol; 9 uint32 ip_range_mode; "
        "10 bool compression_status; 11 uint32 gateway_access_ip; "
        "12 uint32 gateway_access_port; 13 uint32 gateway_id"
    ),
    "quilox.messages.GatewayAccessAddress": "1 uint32 ip; 2 uint32 port",
    "quilox.messages.GatewayInfo": "1 uint32 id; 2 repeated GatewayAccessAddress access_addresses",
    "quilox.messages.ServerAccessPolicyMessage": (
        "1 repeated ServerAccessPolicy server_access_policies; "
        "2 repeated GatewayInfo gateways_info"
    ),
    "quilox.messages.ServerAccessPolicyKey": (
        "1 uint32 policy_id; 2 bytes input_hash_key; 3 bytes input_encryption_key; "
        "4 bytes output_hash_key; 5 bytes output_encryption_key"
    ),
    "quilox.messages.ServerAccessPolicyKeyMessage": (
        "1 repeated ServerAccessPolicyKey server_access_policies_keys; "
        "2 string server_ip"
    ),
    "quilox.messages.AdvancedPolicy": (
        "1 uint32 direction; 2 uint32 source_address_range; "
        "3 uint32 source_address_state; 4 uint32 source_ip; 5 uint32 source_subnet_mask; "
        "6 uint32 destination_address_range; 7 uint32 destination_address_state; "
        "8 uint32 destination_ip; 9 uint32 destination_subnet_mask; 10 uint32 protocol; "
        "11 uint32 source_port_start; 12 uint32 source_port_end; "
        "13 uint32 destination_port_start; 14 uint32 destination_port_end; "
        "15 uint32 nat_ip; 16 uint32 action; 17 uint32 virtual_ip; 18 uint32 tunnel_id; "
        "19 uint32 source_tunnel_address_state; 20 uint32 source_tunnel_ip; "
        "21 uint32 destination_tunnel_address_state; 22 uint32 destination_tunnel_ip; "
        "23 bytes authentication_key; 24 bytes cryptography_key; "
        "25 bool should_compress"
    ),
    "quilox.messages.AdvancedPoliciesMessage": "1 repeated AdvancedPolicy advanced_policies",
    "quilox.messages.ModernPolicy": (
        "1 uint32 policy_id; 2 string policy_name; 3 uint32 policy_type; "
        "4 uint32 side_type; 5 uint32 apply_time; 6 uint32 policy_order; "
        "7 uint32 encryption_algorithm; 8 bytes encryption_key; "
        "9 uint32 integrity_algorithm; 10 bytes integrity_key; "
        "11 uint32 source_tunnel_type; 12 string source_tunnel_value; "
        "13 uint32 destination_tunnel_type; 14 string destination_tunnel_value; "
        "15 uint32 direction_type; 16 uint32 protocol_type; 17 string source_port; "
        "18 string destination_port; 19 uint32 nat_ip; 20 bool is_enable; "
        "21 bool must_compress; 22 bool allow_nat; 23 uint32 tunnel_id; "
        "24 uint32 virtual_ip_type; 25 uint32 virtual_ip_value; "
        "26 uint32 detail_source_tunnel_type; 27 uint32 detail_source_tunnel_value; "
        "28 uint32 detail_destination_tunnel_type; "
        "29 uint32 detail_destination_tunnel_value"
    ),
    "quilox.messages.ModernPoliciesMessage": "1 repeated ModernPolicy modern_policies",
    "quilox.messages.Address": "1 uint32 type; 2 bytes address",
    "quilox.messages.ServerNeighbor": (
        "1 uint32 version; 2 uint32 weight; 3 uint32 id; 4 string name; "
        "5 Address address; 6 uint32 prax_port"
    ),
    "quilox.messages.ServerNeighborMessage": "1 repeated ServerNeighbor servers; 2 uint32 server_selection_mode",
    "quilox.messages.DNS": "1 string name; 2 string ip",
    "quilox.messages.DNSMessage": "1 repeated DNS host_dnses; 2 repeated DNS interface_dnses",
    "quilox.messages.Script": "1 string title; 2 string text",
    "quilox.messages.ScriptMessage": "1 repeated Script scripts",
    "quilox.messages.HealthCheckRule": (
        "1 uint32 id; 2 uint32 category; 3 uint32 action; 4 string parameters; "
        "5 uint32 type"
    ),
    "quilox.messages.HealthCheckMessage": "1 repeated HealthCheckRule rules; 2 string os_Check_Result",
    "quilox.messages.HealthCheckResponse": "1 uint32 id; 2 bool result; 3 string response",
    "quilox.messages.HealthCheckResponseMessage": "1 repeated HealthCheckResponse responses; 2 bool is_Prevent_Occured",
    "quilox.prax_c_messages.RemoveUserPoliciesRequest": "1 uint32 user_id",
    "quilox.prax_c_messages.GatewayActivityRequest": "1 bool is_active; 2 uint32 access_ip; 3 uint32 port",
    "quilox.prax_c_messages.PraxPortRequest": "1 uint32 port",
    "quilox.prax_c_messages.DriverTypeResponse": "1 uint32 type",
    "quilox.prax_c_messages.GatewaysPredefinedPoliciesRequest": "1 repeated uint32 port",
    "quilox.prax_c_messages.ServerAccessPolicy": (
        "1 uint32 server_ip; 2 uint32 server_subnet_mask; 3 uint32 protocol; "
        "4 bytes input_hash_key; 5 bytes input_encryption_key; 6 bytes output_hash_key; "
        "7 bytes output_encryption_key; 8 uint32 first_spi; 9 uint32 start_port; "
        "10 uint32 end_port; 11 uint32 action_type; 12 uint32 compression_status; "
        "13 uint32 ip_range_mode; 14 uint32 gateway_access_ip; "
        "15 uint32 gateway_access_port"
    ),
    "quilox.prax_c_messages.ServerAccessPoliciesMessage": "1 repeated ServerAccessPolicy server_access_policies",
    "quilox.prax_c_messages.ClientConnectionInfo": (
        "1 uint32 client_ip; 2 uint32 connected_server_ip; 3 uint32 user_id; "
        "4 uint32 received_server_ip"
    ),
    "quilox.prax_c_messages.PoliciesRequest": (
        "1 quilox.messages.AdvancedPoliciesMessage advanced_policies; "
        "2 ServerAccessPoliciesMessage server_access_policies; "
        "3 quilox.messages.ModernPoliciesMessage modern_policies; "
        "4 ClientConnectionInfo client_connection_info; 5 bool must_restart"
    ),
    "quilox.client_agent_messages.DNS": "1 string name; 2 string ip",
    "quilox.client_agent_messages.setDnsRequest": "1 uint32 zone_number; 2 repeated DNS dns_records; 3 uint32 interface_ip",
    "quilox.client_agent_messages.removeDnsRequest": "1 uint32 zone_number; 2 uint32 interface_ip",
    "quilox.client_agent_messages.UpdateRequest": "1 string url; 2 string hash",
    "quilox.client_agent_messages.UpdateResponse": "1 string status; 2 uint32 download_percentage",
    "quilox.client_agent_messages.PidRequest": "1 uint32 pid",
    "quilox.client_agent_messages.HealthCheckRulesRequest": "1 repeated HealthCheckRule health_check_rules; 2 uint32 zone_number",
    "quilox.client_agent_messages.RuleCheckResult": (
        "1 uint32 id; 2 bool is_executed_successfully; 3 bool is_matched; "
        "4 string result_comment; 5 bool is_supported; 6 string server_message; "
        "7 string category; 8 string client_message; 9 string client_detail_message"
    ),
    "quilox.client_agent_messages.ResultSetOfCheckRules": "1 repeated RuleCheckResult results",
    "quilox.client_agent_messages.RemoveContinuousCheckRequest": "1 uint32 zone_number",
    "quilox.messages.GatewayActivityChangedMessage": (
        "1 uint32 user_id; 2 uint32 id; 3 string name; 4 uint32 access_ip; "
        "5 uint32 port; 6 repeated GatewayAccessAddress access_addresses; "
        "7 bool is_active"
    ),
    "quilox.messages.WatchdogRequestMessage": "1 bool is_service_alive",
    "quilox.messages.WatchdogResponseMessage": "1 bool service_alive",
    "quilox.messages.SsoRequestMessage": "1 uint32 type; 2 string user_id; 3 string virtual_ip",
    "quilox.messages.Traffic": (
        "1 uint32 nat_ip; 2 uint32 nat_port; 3 uint32 real_ip; 4 uint32 specific_ip; "
        "5 uint32 pat_ip; 6 uint64 send_traffic; 7 uint64 recv_traffic; "
        "8 uint64 send_packets; 9 uint64 recv_packets; 10 uint32 virtual_ip; "
        "11 uint32 gateway_id; 12 string gateway_name"
    ),
    "quilox.messages.Traffics": "1 repeated Traffic traffics",
    "quilox.messages.SsoResponse": (
        "1 uint64 user_id; 2 string name; 3 string virtual_ip; 4 string main_vip; "
        "5 ClientInfo client_info; 6 uint32 authentication_type; 7 string login_time; "
        "8 string private_ip; 9 uint32 simple_policy_count; 10 bool is_any_reject; "
        "11 bool is_keep_alive_enabled; 12 string group_names; 13 Traffics traffics; "
        "14 bool is_admin"
    ),
    "quilox.messages.SsoResponseMessage": "1 repeated SsoResponse sso_responses",
    "quilox.messages.SsoLogoutResponsesMessage": "1 string sso_logout_response",
    "quilox.client_agent_messages.HealthCheckRule": (
        "1 uint32 id; 2 uint32 category; 3 uint32 action; 4 string parameters; "
        "5 uint32 type"
    ),
    "quilox.client_messages.Empty": "",
}

PRAX = "/quilox.prax_c_messages.PraxC/"
AGENT = "/quilox.client_agent_messages.ClientAgent/"
SERVICES = [
    (prax_c_pb2, prax_c_pb2_grpc.PraxCStub, "PraxC", [
        (PRAX + "getDriverType", "unary_unary"),
        (PRAX + "setPraxPort", "unary_unary"),
        (PRAX + "removeUserPolicies", "unary_unary"),
        (PRAX + "removeAllPolicies", "unary_unary"),
        (PRAX + "changeGatewayActivityStatus", "unary_unary"),
        (PRAX + "addGatewaysPredefinedPolicies", "unary_unary"),
        (PRAX + "applyPolicies", "unary_unary"),
    ]),
    (client_agent_pb2, client_agent_pb2_grpc.ClientAgentStub, "ClientAgent", [
        (AGENT + "update", "unary_stream"),
        (AGENT + "setHostDNS", "unary_unary"),
        (AGENT + "setInterfaceDNS", "unary_unary"),
        (AGENT + "removeHostDNS", "unary_unary"),
        (AGENT + "removeInterfaceDNS", "unary_unary"),
        (AGENT + "checkLastStatusOfApplyDNS", "unary_unary"),
        (AGENT + "setPID", "unary_unary"),
        (AGENT + "ApplyCheckRules", "unary_unary"),
        (AGENT + "ApplyCommandRules", "unary_unary"),
        (AGENT + "CheckRulesContinuously", "unary_unary"),
        (AGENT + "RemoveContinuousCheck", "unary_unary"),
    ]),
    (client_pb2, client_pb2_grpc.ClientStub, "Client", [
        ("/quilox.client_messages.Client/disconnect", "unary_unary"),
    ]),
    # grpc 1.51's health schema has no List method.
    (health_pb2, health_pb2_grpc.HealthStub, "Health", [
        ("/grpc.health.v1.Health/Check", "unary_unary"),
        ("/grpc.health.v1.Health/Watch", "unary_stream"),
    ]),
]

SCALARS = {FD.TYPE_UINT32: "uint32", FD.TYPE_UINT64: "uint64", FD.TYPE_BOOL: "bool",
           FD.TYPE_STRING: "string", FD.TYPE_BYTES: "bytes"}


def describe(field, package):
    if field.type in SCALARS:
        kind = SCALARS[field.type]
    else:
        full = (field.message_type or field.enum_type).full_name
        kind = full[len(package) + 1:] if full.startswith(package + ".") else full
    if field.label == FD.LABEL_REPEATED:
        kind = "repeated " + kind
    return "%d %s %s" % (field.number, kind, field.name)


class RecordingChannel:
    """Stands in for a channel and records what a generated stub asks of it."""

    def __init__(self):
        self.calls = []

    def _record(self, kind):
        def make(path, request_serializer=None, response_deserializer=None):
            self.calls.append((path, kind))
            return object()
        return make

    def __getattr__(self, kind):
        if kind in ("unary_unary", "unary_stream", "stream_unary", "stream_stream"):
            return self._record(kind)
        raise AttributeError(kind)


class SchemaFileTest(unittest.TestCase):
    def test_files(self):
        for module, name, package, imports, count in FILES:
            with self.subTest(name):
                fd = module.DESCRIPTOR
                self.assertEqual(fd.name, name)
                self.assertEqual(fd.package, package)
                self.assertEqual(fd.syntax, "proto3")
                self.assertEqual([d.name for d in fd.dependencies], imports)
                self.assertEqual(len(fd.message_types_by_name), count)
                proto = descriptor_pb2.FileDescriptorProto()
                fd.CopyToProto(proto)
                self.assertFalse(proto.HasField("options"))

    def test_every_field(self):
        seen = set()
        for module, _, package, _, _ in FILES:
            for desc in module.DESCRIPTOR.message_types_by_name.values():
                seen.add(desc.full_name)
                with self.subTest(desc.full_name):
                    self.assertIn(desc.full_name, FIELDS)
                    fields = sorted(desc.fields, key=lambda f: f.number)
                    got = "; ".join(describe(f, package) for f in fields)
                    self.assertEqual(got, FIELDS[desc.full_name])
                    self.assertEqual(list(desc.fields), fields, "fields out of number order")
        self.assertEqual(seen, set(FIELDS))

    def test_unused_numbers_are_reserved(self):
        for module, name, _, _, _ in FILES:
            for desc in module.DESCRIPTOR.message_types_by_name.values():
                with self.subTest(desc.full_name):
                    proto = descriptor_pb2.DescriptorProto()
                    desc.CopyToProto(proto)
                    used = {f.number for f in desc.fields}
                    reserved = set()
                    for r in proto.reserved_range:
                        reserved.update(range(r.start, r.end))
                    top = max(used | reserved, default=0)
                    self.assertEqual(used | reserved, set(range(1, top + 1)))
                    self.assertFalse(used & reserved)

    def test_mfa_type(self):
        for module, name, _, _, _ in FILES:
            with self.subTest(name):
                expected = ["MfaType"] if module is messages_pb2 else []
                self.assertEqual(list(module.DESCRIPTOR.enum_types_by_name), expected)
        values = {v.name: v.number for v in messages_pb2.DESCRIPTOR.enum_types_by_name["MfaType"].values}
        self.assertEqual(values, {"SMS_OTP": 0, "PUSH": 1, "TOTP": 2, "QR_CODE": 3})


class ServiceTest(unittest.TestCase):
    def test_method_paths_and_kinds(self):
        for module, stub, service, expected in SERVICES:
            with self.subTest(service):
                channel = RecordingChannel()
                stub(channel)
                self.assertEqual(channel.calls, expected)
                desc = module.DESCRIPTOR.services_by_name[service]
                paths = ["/%s/%s" % (desc.full_name, m.name) for m in desc.methods]
                self.assertEqual(paths, [p for p, _ in expected])

    def test_request_and_response_types(self):
        empty = "google.protobuf.Empty"
        expected = {
            "PraxC": [(empty, "DriverTypeResponse"), ("PraxPortRequest", empty),
                      ("RemoveUserPoliciesRequest", empty), (empty, empty),
                      ("GatewayActivityRequest", empty), ("GatewaysPredefinedPoliciesRequest", empty),
                      ("PoliciesRequest", empty)],
            "ClientAgent": [("UpdateRequest", "UpdateResponse"), ("setDnsRequest", empty),
                            ("setDnsRequest", empty), ("removeDnsRequest", empty),
                            ("removeDnsRequest", empty), (empty, empty), ("PidRequest", empty),
                            ("HealthCheckRulesRequest", "ResultSetOfCheckRules"),
                            ("HealthCheckRulesRequest", empty), ("HealthCheckRulesRequest", empty),
                            ("RemoveContinuousCheckRequest", empty)],
            "Client": [("DisconnectRequest", "Empty")],
        }
        for module, _, service, _ in SERVICES[:3]:
            with self.subTest(service):
                desc = module.DESCRIPTOR.services_by_name[service]
                package = module.DESCRIPTOR.package + "."
                got = [(m.input_type.full_name.replace(package, ""),
                        m.output_type.full_name.replace(package, "")) for m in desc.methods]
                self.assertEqual(got, expected[service])


def version(major, minor, release, revision):
    return messages_pb2.Version(major=major, minor=minor, release=release, revision=revision)


KNOWN_ANSWERS = [
    ("client version", lambda: version(6, 10, 1, 42544), "0806100a180120b0cc02"),
    ("default client info is an empty body", messages_pb2.ClientInfo, ""),
    ("set but empty sub-messages are written",
     lambda: messages_pb2.ClientInfo(os_version=messages_pb2.OsVersion(),
                                     client_version=version(6, 10, 1, 42544)),
     "12004a0a0806100a180120b0cc02"),
    ("chosen SMS_OTP method is an empty body",
     lambda: messages_pb2.MfaTypeRequest(type=messages_pb2.SMS_OTP), ""),
    ("offered methods are packed",
     lambda: messages_pb2.MfaTypeRequest(types=[messages_pb2.PUSH, messages_pb2.TOTP, messages_pb2.QR_CODE]),
     "1203010203"),
    ("certificate message 2 skips field 3",
     lambda: messages_pb2.AsymmetricAuthenticationMessage2(server_nonce=bytes(range(16)),
                                                           server_version=version(1, 2, 3, 4)),
     "0a10000102030405060708090a0b0c0d0e0f22080801100218032004"),
    ("action word sha1 with zelk2fast",
     lambda: messages_pb2.ServerAccessPolicy(action_type=1342509337), "3899a2948005"),
    ("keep-alive with full-width id",
     lambda: messages_pb2.KeepAliveMessage(id=0xFFFFFFFF, user_hmac=b"\xab" * 16),
     "08ffffffff0f1210" + "ab" * 16),
    ("no-agent health-check response",
     lambda: messages_pb2.HealthCheckResponse(id=0xFFFFFFFF, response="x"), "08ffffffff0f1a0178"),
    ("gateway ports are packed",
     lambda: prax_c_pb2.GatewaysPredefinedPoliciesRequest(port=[893, 1999]), "0a04fd06cf0f"),
    ("policies request with only must_restart",
     lambda: prax_c_pb2.PoliciesRequest(must_restart=True), "2801"),
    ("disconnect request",
     lambda: client_pb2.DisconnectRequest(zone_number=300, client_message="\u00e9"), "08ac021202c3a9"),
    ("health request for the tunnel service",
     lambda: health_pb2.HealthCheckRequest(service="quilox.prax_c_messages.PraxC"),
     "0a1c" + b"quilox.prax_c_messages.PraxC".hex()),
    ("serving", lambda: health_pb2.HealthCheckResponse(status=health_pb2.HealthCheckResponse.SERVING),
     "0801"),
]


class WireTest(unittest.TestCase):
    def test_known_answers(self):
        for name, build, hexbody in KNOWN_ANSWERS:
            with self.subTest(name):
                message = build()
                self.assertEqual(message.SerializeToString().hex(), hexbody)
                parsed = type(message)()
                parsed.ParseFromString(bytes.fromhex(hexbody))
                self.assertEqual(parsed, message)

    def test_parsed_values(self):
        v = messages_pb2.Version()
        v.ParseFromString(bytes.fromhex("0806100a180120b0cc02"))
        self.assertEqual((v.major, v.minor, v.release, v.revision), (6, 10, 1, 42544))
        request = prax_c_pb2.PoliciesRequest()
        self.assertFalse(request.HasField("modern_policies"))
        self.assertEqual(len(request.modern_policies.modern_policies), 0)

    def test_bad_bodies_fail(self):
        cases = [
            ("host_name not UTF-8", messages_pb2.ClientInfo, "2201ff"),
            ("policy_name cut inside a character", messages_pb2.ModernPolicy, "1201c3"),
            ("truncated varint", messages_pb2.Version, "08"),
            ("length beyond the body", messages_pb2.KeepAliveMessage, "121041"),
        ]
        for name, cls, hexbody in cases:
            with self.subTest(name):
                with self.assertRaises(DecodeError):
                    cls().ParseFromString(bytes.fromhex(hexbody))

    def test_unknown_fields_are_kept(self):
        for hexbody in ("08062807", "08063a03616263", "0806fd0101020304"):
            with self.subTest(hexbody):
                v = messages_pb2.Version()
                v.ParseFromString(bytes.fromhex(hexbody))
                self.assertEqual(v.major, 6)
                self.assertEqual(v.SerializeToString().hex(), hexbody)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
