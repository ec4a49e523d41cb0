#!/usr/bin/env bash
# Installs every Debian package the suite needs to build, test and run its test peers.
# Run as root on Debian 12; non-interactive.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git clang libclang-rt-14-dev
  # libraries
  libssl-dev openssl
  libprotobuf-dev protobuf-compiler libgrpc++-dev protobuf-compiler-grpc grpc-proto
  libpoco-dev libboost-dev libboost-filesystem-dev libboost-system-dev libboost-thread-dev
  libspdlog-dev libfmt-dev liblz4-dev liblzo2-dev
  libnetfilter-queue-dev libnfnetlink-dev libmnl-dev
  libsimpleini-dev rapidjson-dev nlohmann-json3-dev libqrcodegencpp-dev
  libp11-dev libudev-dev libpci-dev pciutils libx11-dev libxrandr-dev
  # the Cryptoki header of the PKCS#11 data tokens
  libp11-kit-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  softhsm2 opensc iptables iproute2 util-linux procps kmod lsb-release tzdata
  # route probes of the tunnel service
  iputils-ping
  # capture-path benchmark of the tunnel service
  iperf3
  # the tunnel benchmark's reference peer (run as a black box)
  openvpn
  # test peers
  python3 python3-grpcio python3-protobuf python3-cryptography python3-lz4 python3-scapy
)

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: run as root" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${packages[@]}"
