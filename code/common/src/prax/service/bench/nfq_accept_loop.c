/* Bare NFQUEUE reference: binds queue 0 and accepts every packet unchanged until SIGTERM or
 * SIGINT. Prints "bound" once the queue is ready, or "busy" and exits 2 when it is not. */
#include <arpa/inet.h>
#include <linux/netfilter.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <libnetfilter_queue/libnetfilter_queue.h>

/* volatile sig_atomic_t is the type a signal handler may portably write while the main loop reads
   it. */
static volatile sig_atomic_t stopping = 0;

static void on_signal(int signal) {
    (void)signal;
    stopping = 1;
}

static int accept_packet(struct nfq_q_handle* queue, struct nfgenmsg* message, struct nfq_data* data, void* unused) {
    (void)message;
    (void)unused;
    const struct nfqnl_msg_packet_hdr* header = nfq_get_msg_packet_hdr(data);
    /* Without a header there is no packet id to answer, so no verdict is given. The id arrives in
       network byte order; length 0 with a null buffer keeps the payload as it was. */
    if (header != NULL) {
        nfq_set_verdict(queue, ntohl(header->packet_id), NF_ACCEPT, 0, NULL);
    }
    return 0;
}

int main(void) {
    /* 66560 is 65536 + 1024: a packet copied up to 0xffff bytes plus room for the netlink headers. */
    static char buffer[66560];
    struct sigaction action = {0};
    /* The flags stay zero, without SA_RESTART, so a signal interrupts a blocked recv and the loop
       sees the stop flag. */
    action.sa_handler = on_signal;
    sigaction(SIGTERM, &action, NULL);
    sigaction(SIGINT, &action, NULL);
    struct nfq_handle* handle = nfq_open();
    if (handle == NULL || nfq_bind_pf(handle, AF_INET) < 0) {
        puts("busy");
        return 2;
    }
    struct nfq_q_handle* queue = nfq_create_queue(handle, 0, accept_packet, NULL);
    if (queue == NULL || nfq_set_mode(queue, NFQNL_COPY_PACKET, 0xffff) < 0) {
        puts("busy");
        return 2;
    }
    nfq_set_queue_maxlen(queue, 0x40000);
    const int fd = nfq_fd(handle);
    const int size = 64 * 1024 * 1024;
    /* The FORCE variant may exceed the system's receive buffer limit, given the network
       administration capability. */
    setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);
    const int on = 1;
    setsockopt(fd, 270 /* SOL_NETLINK */, 5 /* NETLINK_NO_ENOBUFS */, &on, sizeof on);
    puts("bound");
    /* Into a pipe stdout is fully buffered, so a waiting reader would not see "bound" without the
       flush. */
    fflush(stdout);
    while (!stopping) {
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got > 0) {
            nfq_handle_packet(handle, buffer, (int)got);
        }
    }
    nfq_destroy_queue(queue);
    nfq_close(handle);
    return 0;
}
