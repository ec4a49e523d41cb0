#!/usr/bin/python3
"""The management server of the road: the test management server's login and download with a
configuration that names the road's gateway, its protected network and keys and sends host
records, its keep-alive side on UDP 893 and a NAT keep-alive port on UDP 896.

Runs in the namespace that holds its address. One event a line on standard output. Commands on
standard input, one a line:
  keep-alive off    stop answering keep-alives
  keep-alive on     answer them again

usage: road_server.py CONFIG_JSON
  CONFIG_JSON: {"stubs", "zelk", "server_dir", "listen", "zone_key" (hex), "user_id",
                "misbehave": [one case per connection, then "none"], "gateway", "gateway_port",
                "protected", "mask", "spi", "keys": {in_hash, in_cipher, out_hash, out_cipher},
                "hosts": [[name, address], ...], "health_rules": [[id, category, action, parameters, type], ...],
                "compression": the access policy's compression flag (default false)}
"""
import json
import socket
import sys
import threading

SHA1_AES = 0x5005 << 16 | 0x1004
NAT_KEEP_ALIVE_PORT = 896


def network_order(address):
    """The address as the 32-bit value whose bytes in memory are in network order."""
    return int.from_bytes(socket.inet_aton(address), "little")


def configuration(config):
    """The download: (type, message, encrypt, compress, acknowledgement), as the test server takes it."""
    keys = config["keys"]

    def build(m):
        policy = m.ServerAccessPolicy(policy_id=1, server_ip=network_order(config["protected"]),
                                      server_subnetmask=network_order(config["mask"]), start_index=config["spi"],
                                      action_type=SHA1_AES, gateway_id=1,
                                      compression_status=bool(config.get("compression", False)))
        gateway = m.GatewayInfo(id=1, access_addresses=[
            m.GatewayAccessAddress(ip=network_order(config["gateway"]), port=config["gateway_port"])])
        key = m.ServerAccessPolicyKey(policy_id=1, input_hash_key=bytes.fromhex(keys["in_hash"]),
                                      input_encryption_key=bytes.fromhex(keys["in_cipher"]),
                                      output_hash_key=bytes.fromhex(keys["out_hash"]),
                                      output_encryption_key=bytes.fromhex(keys["out_cipher"]))
        rules = [m.HealthCheckRule(id=i, category=c, action=a, parameters=p, type=t)
                 for i, c, a, p, t in config.get("health_rules", [])]
        download = [(12, m.ClientOptionsMessage(enable_keep_alive=True), True, False, "empty")]
        if rules:
            download.append((14, m.HealthCheckMessage(rules=rules), True, True, "response"))
        download += [
            (15, m.ServerAccessPolicyMessage(server_access_policies=[policy], gateways_info=[gateway]), True, True,
             None),
            (16, m.ServerAccessPolicyKeyMessage(server_access_policies_keys=[key], server_ip=config["listen"]), True,
             False, "empty"),
            (19, m.DNSMessage(host_dnses=[m.DNS(name=n, ip=a) for n, a in config["hosts"]]), True, False, "empty"),
            (25, m.SystemReadyMessage(user_name="road", personal_name="Road User"), True, False, "empty"),
            (26, None, False, False, None),
        ]
        return download
    return build


def main(path):
    with open(path) as text:
        config = json.load(text)
    sys.path.insert(0, config["server_dir"])
    sys.path.insert(0, config["stubs"])
    import management_server as ms
    import messages_pb2

    lock = threading.Lock()

    def report(line):
        with lock:
            print(line, flush=True)

    server = ms.ManagementServer(messages_pb2, ms.load_module("zelk_reference", config["zelk"]),
                                 bytes.fromhex(config["zone_key"]), config["user_id"], report=report,
                                 configuration=configuration(config))
    keep_alive = ms.KeepAliveServer(messages_pb2, server, config["listen"], ms.KEEP_ALIVE_PORT, report=report)
    keep_alive.sock.settimeout(None)

    def keep_alives():
        while True:
            data, peer = keep_alive.sock.recvfrom(4096)
            if server.keys is None:
                report("keep-alive outside a login")
                continue
            try:
                keep_alive.datagram(data, peer)
            except Exception as failure:  # a damaged datagram must not end the server
                report("keep-alive refused: %s" % failure)
    threading.Thread(target=keep_alives, daemon=True).start()

    nat = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    nat.bind((config["listen"], NAT_KEEP_ALIVE_PORT))

    def nat_keep_alives():
        while True:
            nat.recvfrom(4096)
            report("nat keep-alive")
    threading.Thread(target=nat_keep_alives, daemon=True).start()

    listener = ms.listen(config["listen"], 892)
    plan = list(config.get("misbehave", []))

    def logins():
        number = 0
        while True:
            conn, peer = listener.accept()
            number += 1
            server.misbehave = plan.pop(0) if plan else "none"
            server.keys = None
            report("connection %d from %s (%s)" % (number, peer[0], server.misbehave))
            with conn:
                conn.settimeout(30.0)
                server.serve(conn)
            report("login %d over" % number)
    threading.Thread(target=logins, daemon=True).start()

    report("ready")
    for line in sys.stdin:
        words = line.split()
        if words == ["keep-alive", "off"]:
            keep_alive.answers = keep_alive.answered
            report("keep-alive off")
        elif words == ["keep-alive", "on"]:
            keep_alive.answers = None
            report("keep-alive on")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
