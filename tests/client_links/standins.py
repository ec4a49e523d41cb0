"""grpcio stand-ins for the tunnel service's PraxC service (127.0.0.1:1999) and the agent's
ClientAgent service (127.0.0.1:2010), each with the standard health service, written from the
loopback interface's schemas. Mutual TLS with the installed credentials (the receive pairs
under /etc/xant/cert); like the real services they admit callers by certificate common name.
Each records every request with the caller's name and answers as the test tells it:

    standin.answer(method, response)              OK with that response
    standin.fail(method, code, message)           that status
    standin.delay(method, seconds)                answer after a pause
    standin.health = SERVING | NOT_SERVING
"""
import threading
import time
from concurrent import futures

import grpc
from google.protobuf import empty_pb2

import client_agent_pb2
import health_pb2
import prax_c_pb2

CA = "/etc/xant/ca.crt"
SERVING = health_pb2.HealthCheckResponse.SERVING
NOT_SERVING = health_pb2.HealthCheckResponse.NOT_SERVING


def read(path):
    with open(path, "rb") as f:
        return f.read()


def message_class(descriptor, module):
    if descriptor.full_name == "google.protobuf.Empty":
        return empty_pb2.Empty
    return getattr(module, descriptor.name)


class StandIn:
    def __init__(self, module, service, port, pair, allowed, options=()):
        self.module = module
        self.service_name = module.DESCRIPTOR.package + "." + service
        self.port = port
        self.pair = pair
        self.allowed = set(allowed)
        self.options = list(options)  # grpc.server options, as ("grpc.max_receive_message_length", n)
        self.lock = threading.Lock()
        self.requests = []  # (method, request, caller names)
        self.answers = {}
        self.failures = {}
        self.delays = {}
        self.health = SERVING
        self.health_delay = 0.0
        self.server = None
        self.methods = {}
        for method in module.DESCRIPTOR.services_by_name[service].methods:
            if method.server_streaming or method.client_streaming:
                continue
            self.methods[method.name] = (message_class(method.input_type, module),
                                         message_class(method.output_type, module))

    # -- what the test tells it -------------------------------------------------------
    def answer(self, method, response):
        self.answers[method] = response

    def fail(self, method, code, message="refused by the stand-in"):
        self.failures[method] = (code, message)

    def delay(self, method, seconds):
        self.delays[method] = seconds

    def reset(self):
        with self.lock:
            self.requests = []
        self.answers, self.failures, self.delays = {}, {}, {}
        self.health, self.health_delay = SERVING, 0.0

    def calls(self, method=None):
        with self.lock:
            return [(m, r) for m, r, _ in self.requests if method is None or m == method]

    def callers(self):
        with self.lock:
            return [names for _, _, names in self.requests]

    # -- the service ---------------------------------------------------------------
    def _handler(self, name, response_class):
        def handle(request, context):
            names = [n.decode() for n in context.auth_context().get("x509_common_name", [])]
            with self.lock:
                self.requests.append((name, request, names))
            if not self.allowed.intersection(names):
                context.abort(grpc.StatusCode.UNAUTHENTICATED, "Peer certificate name is not allowed.")
            if name in self.delays:
                time.sleep(self.delays[name])
            if name in self.failures:
                code, message = self.failures[name]
                context.abort(code, message)
            return self.answers.get(name, response_class())
        return handle

    def _health(self, request, context):
        with self.lock:
            self.requests.append(("Health/Check", request, []))
        time.sleep(self.health_delay)
        return health_pb2.HealthCheckResponse(status=self.health)

    def start(self):
        handlers = {
            name: grpc.unary_unary_rpc_method_handler(self._handler(name, response),
                                                      request_deserializer=request.FromString,
                                                      response_serializer=response.SerializeToString)
            for name, (request, response) in self.methods.items()
        }
        health = {"Check": grpc.unary_unary_rpc_method_handler(
            self._health, request_deserializer=health_pb2.HealthCheckRequest.FromString,
            response_serializer=health_pb2.HealthCheckResponse.SerializeToString)}
        self.server = grpc.server(futures.ThreadPoolExecutor(max_workers=8), options=self.options)
        self.server.add_generic_rpc_handlers([
            grpc.method_handlers_generic_handler(self.service_name, handlers),
            grpc.method_handlers_generic_handler("grpc.health.v1.Health", health),
        ])
        key, crt = read("/etc/xant/cert/%s.key" % self.pair), read("/etc/xant/cert/%s.crt" % self.pair)
        creds = grpc.ssl_server_credentials([(key, crt)], root_certificates=read(CA), require_client_auth=True)
        self.server.add_secure_port("127.0.0.1:%d" % self.port, creds)
        self.server.start()
        return self

    def stop(self):
        if self.server is not None:
            self.server.stop(None).wait()
            self.server = None


def prax_c(allowed=("prax_send",), options=()):
    return StandIn(prax_c_pb2, "PraxC", 1999, "prax_receive", allowed, options)


def client_agent(allowed=("client_send",)):
    return StandIn(client_agent_pb2, "ClientAgent", 2010, "client_agent_receive", allowed)
