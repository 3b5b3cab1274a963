// Many desks on one PostgreSQL server through a transaction pooler: every desk sends the
// new-record count of its own service for today every PERIOD seconds, from one event loop
// over libpq's asynchronous calls per core (each in a process of its own, forked by this
// one; --processes 1 keeps every desk in a single loop). In one run:
//   1. pgbench runs the same translated count at the same rate through the same pooler: the
//      floor. With one login for all desks it has the desks' client count; with a login per
//      customer it runs one pgbench per customer, logged in as that customer, at that
//      customer's desks' rate (one pool and one server connection per customer, as for the
//      desks);
//   2. the pooler is restarted (no server connection left from the floor), the desks log in
//      through it all at once, as after a power cut, and count for SECONDS;
//   3. the pooler is restarted and every desk must get a count answered again;
//   4. DIRECT desks go straight to the server.
// Every five seconds the trace shows the desks' states and the pooler's console (clients,
// server connections, the longest wait, transactions and their wait in the pooler).
//
//   build/bench/bench_pgbouncer [--records N] [--desks N] [--seconds S] [--period S]
//                               [--direct N] [--processes N] [--customers] [--pool-cap N]
//                               [--scram-rounds N] [--auth-file] [--server-lifetime S]
//                               [--max-connections N] [--no-client-limit]
//
// Defaults: 10,000,000 records over 2,000 services of 1,000 customers, 10,000 desks, 60 s,
// 11 s, 1,000 direct desks, one event loop per core. With --customers every desk logs in as
// its customer's own login under row-level security (one pool per customer in the pooler)
// and the pooler runs with the sizing of deploy/pgbouncer.ini, looking the customers' SCRAM
// verifiers up through deploy/pgbouncer-auth.sql as the sample does (--auth-file: from its
// own file instead), which also counts each login's desks at the pooler's console against
// its CONNECTION LIMIT (--no-client-limit: it does not); --pool-cap sets the pooler's
// max_db_connections, --server-lifetime overrides the sample's; max_connections is every
// customer's pool and reserve and 100 spare unless --max-connections says otherwise;
// without --customers all desks share one login.
// --scram-rounds N replaces the customers' stored verifiers (full strength, as rdbcli
// --add-customer stores them) by verifiers of N rounds inside this throwaway cluster, so
// that the desks' own key derivation, which real desks do on their own machines, does not
// take the server's cores; the server and the pooler derive no keys either way.
// Latencies run from the moment a count was due, as pgbench's do under a rate limit.
// Needs an open-file limit above the desk count (raised to the hard limit here: each desk
// is one socket in a desk process and one in the pooler); run as root or as a user who may
// start PostgreSQL and the pooler.
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sys/epoll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <memory>
#include <queue>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data/Queries.h"
#include "rdb/dialect/DialectAdapter.h"
#include "rdb/pg/PgConn.h"
#include "rdb/pg/PgRoles.h"
#include "rdb/pg/PgSchema.h"
#include "tests/support/PgBouncerProcess.h"
#include "tests/support/PgCluster.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
Clock::duration Span(double seconds) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

struct Stats {
    std::vector<double> latencies;  // ms
    std::vector<double> when;       // the desks': when each ended, s into its phase (before At sorts)
    long errors = 0;
    void Add(const Stats& other) {
        latencies.insert(latencies.end(), other.latencies.begin(), other.latencies.end());
        errors += other.errors;
    }
    double At(double q) {
        std::sort(latencies.begin(), latencies.end());
        return latencies.empty() ? 0.0 : latencies[static_cast<size_t>(q * static_cast<double>(latencies.size() - 1))];
    }
    // p99 and count per `step` seconds of the phase: where a wave of slow counts was.
    void PrintByInterval(double step) const {
        std::vector<std::vector<double>> by;
        for (size_t i = 0; i < when.size() && i < latencies.size(); ++i) {
            const size_t k = static_cast<size_t>(when[i] / step);
            if (by.size() <= k) by.resize(k + 1);
            by[k].push_back(latencies[i]);
        }
        std::printf("  p99 per %.0f s:", step);
        for (auto& v : by) {
            std::sort(v.begin(), v.end());
            std::printf(" %.1f", v.empty() ? 0.0 : v[static_cast<size_t>(0.99 * static_cast<double>(v.size() - 1))]);
        }
        std::printf(" ms\n");
    }
    void Print(const char* what) {
        std::printf("%-30s counts %7zu  p50 %7.2f ms  p99 %7.2f ms  max %8.2f ms  errors %ld\n", what,
                    latencies.size(), At(0.5), At(0.99), latencies.empty() ? 0.0 : At(1.0), errors);
    }
};

std::atomic<size_t>* g_answered = nullptr;  // shared by the desks' processes

// How many desks of one loop are in each state (down, waiting for a login slot, logging
// in, idle, counting), written by that loop about once a second for the trace.
struct StateCounts {
    std::atomic<size_t> n[5];
};
StateCounts* g_states = nullptr;  // this process's slot

double CpuSeconds(pid_t pid);

struct Desk {
    enum State { Down, Connecting, Ready, Busy } state = Down;
    PGconn* conn = nullptr;
    int fd = -1;           // the socket watched by the event loop, and for what
    uint32_t events = 0;
    size_t index = 0;      // among all desks: sets its phase
    std::string uri, sql;
    Clock::time_point next, due;
    bool answered = false;
    bool timed = false;    // its count in flight was sent in this run (one left over is not timed)
    bool queued = false;   // waits for a login slot of its loop
};

// Logins in flight per event loop: each derives its SCRAM key in line, so a loop that starts
// thousands at once makes every one of them wait behind all the others, past the pooler's
// client_login_timeout.
constexpr int kMaxLoginsInFlight = 64;

void Drop(Desk& d) {
    if (d.conn != nullptr) PQfinish(d.conn);
    d.conn = nullptr;
    d.fd = -1;
    d.state = Desk::Down;
}

// A desk's count is due: like the desk's transport, first read what the server may have
// said (a pooler that went away), reconnecting instead of sending into a dead connection.
bool StillConnected(Desk& d) {
    if (d.conn == nullptr || PQstatus(d.conn) != CONNECTION_OK) return false;
    // A pooler going away first says goodbye, then closes: the first read takes the goodbye,
    // the second finds the end.
    for (int i = 0; i < 2; ++i)
        if (PQconsumeInput(d.conn) == 0 || PQstatus(d.conn) != CONNECTION_OK) return false;
    return true;
}

struct Due {
    Clock::time_point at;
    Desk* desk;
    bool operator>(const Due& other) const { return at > other.at; }
};

// One event loop (epoll, and a queue of the times counts fall due) over its slice of the
// desks for `seconds`: the work per wake-up follows the sockets that are ready and the
// counts that are due, not the number of desks. Each desk counts every `period` seconds
// from its own phase (spread), or all at once from the start; a desk that is down logs in
// when its next count is due. Stops early once every desk of the slice had an answer when
// untilAllAnswered; either way it then waits for the counts in flight (up to 30 s), so
// that the next phase starts with none.
double RunLoop(std::vector<Desk*>& desks, size_t allDesks, double seconds, double period, bool spread,
               bool untilAllAnswered, Stats* stats, bool record) {
    const auto start = Clock::now();
    const auto end = start + Span(seconds);
    auto stopAt = end;  // no new counts from then on; those in flight are waited for
    const int ep = epoll_create1(EPOLL_CLOEXEC);
    std::priority_queue<Due, std::vector<Due>, std::greater<Due>> timers;
    size_t answered = 0;

    auto watch = [&](Desk& d, uint32_t events) {
        const int fd = d.conn != nullptr ? PQsocket(d.conn) : -1;
        if (fd < 0) return;
        epoll_event e{};
        e.events = events;
        e.data.ptr = &d;
        // libpq may have closed and reopened the socket under the same number: add it again.
        if (fd != d.fd || (events != d.events && epoll_ctl(ep, EPOLL_CTL_MOD, fd, &e) != 0))
            epoll_ctl(ep, EPOLL_CTL_ADD, fd, &e);
        d.fd = fd;
        d.events = events;
    };
    auto drop = [&](Desk& d) {
        if (d.fd >= 0) epoll_ctl(ep, EPOLL_CTL_DEL, d.fd, nullptr);
        Drop(d);
    };
    auto later = [&](Desk& d) {  // tries again at its next count
        d.next += Span(period);
        timers.push({d.next, &d});
    };
    // After a failed count: its due time may have passed while the count was in flight, and
    // that timer was dropped then; without a new one the desk would never count again.
    auto rearm = [&](Desk& d) { timers.push({d.next, &d}); };
    int loggingIn = 0;
    std::deque<Desk*> waiting;  // desks whose login waits for a slot
    std::function<void(Desk&)> connect;
    auto loginEnded = [&] {
        --loggingIn;
        while (loggingIn < kMaxLoginsInFlight && !waiting.empty() && Clock::now() < stopAt) {
            Desk* w = waiting.front();
            waiting.pop_front();
            w->queued = false;
            connect(*w);
        }
    };
    auto fail = [&](Desk& d, const char* what, const char* message) {
        if (stats->errors < 3) std::fprintf(stderr, "%s (desk %zu): %s", what, d.index, message);
        ++stats->errors;
    };
    connect = [&](Desk& d) {
        if (d.queued) return;
        if (loggingIn >= kMaxLoginsInFlight) {
            d.queued = true;
            waiting.push_back(&d);
            return;
        }
        d.conn = PQconnectStart(d.uri.c_str());
        if (d.conn == nullptr || PQstatus(d.conn) == CONNECTION_BAD) {
            fail(d, "login", d.conn != nullptr ? PQerrorMessage(d.conn) : "out of memory\n");
            drop(d);
            later(d);
            return;
        }
        ++loggingIn;
        d.state = Desk::Connecting;
        d.fd = -1;
        watch(d, EPOLLOUT);  // as if PQconnectPoll had said PGRES_POLLING_WRITING
    };
    auto send = [&](Desk& d) {
        if (!StillConnected(d)) {
            drop(d);
            connect(d);  // the count goes out once logged in
            return;
        }
        if (PQsendQuery(d.conn, d.sql.c_str()) != 1) {
            fail(d, "count", PQerrorMessage(d.conn));
            drop(d);
            later(d);
            return;
        }
        d.state = Desk::Busy;
        d.due = d.next;
        d.timed = true;
        d.next += Span(period);
        timers.push({d.next, &d});
        watch(d, PQflush(d.conn) == 1 ? EPOLLIN | EPOLLOUT : EPOLLIN);
    };
    auto countIfDue = [&](Desk& d) {
        const auto now = Clock::now();
        if (now < stopAt && now >= d.next) send(d);
    };

    for (Desk* d : desks) {
        d->timed = false;
        d->answered = false;
        d->next = start + (spread ? Span(period * static_cast<double>(d->index) / static_cast<double>(allDesks))
                                  : Clock::duration::zero());
        timers.push({d->next, d});
        d->fd = -1;
        if (d->conn != nullptr) watch(*d, EPOLLIN);
    }
    std::vector<epoll_event> ready(512);
    double allAnsweredAfter = -1;
    auto traced = start - std::chrono::seconds(1);
    for (;;) {
        const auto now = Clock::now();
        if (g_states != nullptr && now - traced >= std::chrono::seconds(1)) {
            size_t n[5] = {};
            for (const Desk* d : desks) ++n[d->queued ? 1 : d->state == Desk::Down ? 0 : d->state + 1];
            for (int k = 0; k < 5; ++k) g_states->n[k].store(n[k]);
            traced = now;
        }
        const bool sending = now < stopAt;
        while (sending && !timers.empty() && timers.top().at <= now) {
            const Due due = timers.top();
            timers.pop();
            Desk& d = *due.desk;
            if (due.at != d.next) continue;  // superseded
            if (d.state == Desk::Down) connect(d);
            else if (d.state == Desk::Ready) send(d);
            // Connecting or Busy: the count goes out when the login or the last count ends.
        }
        if (untilAllAnswered && answered == desks.size() && allAnsweredAfter < 0) {
            allAnsweredAfter = Seconds(now - start);
            stopAt = now;  // the next phase starts with nothing in flight
            continue;
        }
        if (!sending) {
            const bool inFlight = std::any_of(desks.begin(), desks.end(), [](const Desk* d) {
                return d->state == Desk::Busy || d->state == Desk::Connecting;
            });
            if (!inFlight || now >= stopAt + std::chrono::seconds(30)) break;
        }
        // Sleep until a socket is ready or the next count falls due.
        auto wake = now + std::chrono::milliseconds(100);
        if (sending && !timers.empty()) wake = std::min(wake, timers.top().at);
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(wake - now).count();
        const timespec wait{0, std::max<long>(0, static_cast<long>(left))};
        const int n = epoll_pwait2(ep, ready.data(), static_cast<int>(ready.size()), &wait, nullptr);
        for (int k = 0; k < n; ++k) {
            Desk& d = *static_cast<Desk*>(ready[static_cast<size_t>(k)].data.ptr);
            if (d.state == Desk::Connecting) {
                const PostgresPollingStatusType s = PQconnectPoll(d.conn);
                if (s == PGRES_POLLING_OK) {
                    loginEnded();
                    PQsetnonblocking(d.conn, 1);
                    PQsetNoticeProcessor(d.conn, [](void*, const char*) {}, nullptr);
                    d.state = Desk::Ready;
                    watch(d, EPOLLIN);
                    countIfDue(d);
                } else if (s == PGRES_POLLING_FAILED) {
                    loginEnded();
                    fail(d, "login", PQerrorMessage(d.conn));
                    drop(d);
                    later(d);
                } else {
                    watch(d, s == PGRES_POLLING_READING ? EPOLLIN : EPOLLOUT);
                }
                continue;
            }
            if (d.state == Desk::Ready) {  // the server or the pooler said something unasked
                if (!StillConnected(d)) drop(d);  // logs in again when its next count is due
                continue;
            }
            if (d.state != Desk::Busy) continue;
            if (PQconsumeInput(d.conn) == 0) {
                fail(d, "count", PQerrorMessage(d.conn));
                drop(d);
                rearm(d);  // logs in again when due
                continue;
            }
            if ((d.events & EPOLLOUT) != 0 && PQflush(d.conn) == 0) watch(d, EPOLLIN);
            bool ok = true;
            while (PQisBusy(d.conn) == 0) {
                PGresult* r = PQgetResult(d.conn);
                if (r == nullptr) {
                    d.state = Desk::Ready;
                    if (!ok) {
                        ++stats->errors;
                        rearm(d);
                        break;
                    }
                    if (record && d.timed) {
                        stats->latencies.push_back(
                            std::chrono::duration<double, std::milli>(Clock::now() - d.due).count());
                        stats->when.push_back(Seconds(Clock::now() - start));
                    }
                    if (!d.answered) {
                        d.answered = true;
                        ++answered;
                        if (g_answered != nullptr) ++*g_answered;
                    }
                    countIfDue(d);  // it fell due while this one was in flight
                    break;
                }
                const ExecStatusType st = PQresultStatus(r);
                if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) {
                    if (ok && stats->errors < 3) std::fprintf(stderr, "count (desk %zu): %s", d.index, PQresultErrorMessage(r));
                    ok = false;  // counted once, when the count ends
                }
                PQclear(r);
            }
        }
    }
    close(ep);
    for (Desk* d : desks) {
        d->fd = -1;
        d->queued = false;
    }
    return untilAllAnswered ? allAnsweredAfter : seconds;
}

// The pooler's admin console, summarised for the trace: where the desks' logins and counts
// wait (clients waiting for a server connection, server logins in progress, the longest
// wait) and what the pooler got through since the last look.
class Console {
public:
    void Open(uint16_t port, const std::string& user, const std::string& password) {
        conninfo_ = "host=127.0.0.1 port=" + std::to_string(port) + " dbname=pgbouncer user=" + user +
                    " password=" + password + " connect_timeout=3";
    }

    // One line: clients (active, waiting, logging in), server connections (active, idle,
    // used, tested, logging in, in all), the longest wait of a client now, and since the
    // last call the transactions per second and their average wait for a server connection.
    std::string Summary() {
        if (conninfo_.empty()) return "";
        if (conn_ == nullptr || PQstatus(conn_) != CONNECTION_OK) {
            if (conn_ != nullptr) PQfinish(conn_);
            conn_ = PQconnectdb(conninfo_.c_str());
            if (PQstatus(conn_) != CONNECTION_OK) return "console: not reachable";
        }
        long clActive = 0, clWaiting = 0, svActive = 0, svIdle = 0, svUsed = 0, svTested = 0, svLogin = 0;
        double maxWait = 0;
        bool ok = Each("SHOW POOLS", [&](PGresult* r, int row) {
            if (Text(r, row, "database") == "pgbouncer") return;
            clActive += Number(r, row, "cl_active");
            clWaiting += Number(r, row, "cl_waiting");
            svActive += Number(r, row, "sv_active");
            svIdle += Number(r, row, "sv_idle");
            svUsed += Number(r, row, "sv_used");
            svTested += Number(r, row, "sv_tested");
            svLogin += Number(r, row, "sv_login");
            maxWait = std::max(maxWait, static_cast<double>(Number(r, row, "maxwait")) +
                                            static_cast<double>(Number(r, row, "maxwait_us")) / 1e6);
        });
        long xacts = 0, waitUs = 0;
        ok = ok && Each("SHOW STATS", [&](PGresult* r, int row) {
            if (Text(r, row, "database") == "pgbouncer") return;
            xacts += Number(r, row, "total_xact_count");
            waitUs += Number(r, row, "total_wait_time");
        });
        long loginClients = 0;
        ok = ok && Each("SHOW LISTS", [&](PGresult* r, int row) {
            if (Text(r, row, "list") == "login_clients") loginClients = Number(r, row, "items");
        });
        if (!ok) return "console: " + std::string(PQerrorMessage(conn_));
        const auto now = Clock::now();
        const double span = Seconds(now - lastAt_);
        char line[400];
        std::snprintf(line, sizeof line,
                      "pooler: clients active %ld waiting %ld logging in %ld; servers active %ld idle %ld used %ld "
                      "tested %ld logging in %ld (%ld); maxwait %.2f s; %.0f xacts/s, avg wait %.1f ms",
                      clActive, clWaiting, loginClients, svActive, svIdle, svUsed, svTested, svLogin,
                      svActive + svIdle + svUsed + svTested + svLogin, maxWait,
                      lastXacts_ >= 0 && xacts >= lastXacts_ ? static_cast<double>(xacts - lastXacts_) / span : 0.0,
                      xacts > lastXacts_ && lastXacts_ >= 0 && waitUs >= lastWaitUs_
                          ? static_cast<double>(waitUs - lastWaitUs_) / 1000.0 / static_cast<double>(xacts - lastXacts_)
                          : 0.0);
        servers_ = svActive + svIdle + svUsed + svTested + svLogin;
        clients_ = clActive + clWaiting;
        lastXacts_ = xacts;
        lastWaitUs_ = waitUs;
        lastAt_ = now;
        return line;
    }
    // From the last Summary: server connections and logged-in clients in all pools.
    long Servers() const { return servers_; }
    long Clients() const { return clients_; }
    // The pooler's counters start again after a restart.
    void Restarted() {
        lastXacts_ = -1;
        if (conn_ != nullptr) PQfinish(conn_);
        conn_ = nullptr;
    }
    ~Console() {
        if (conn_ != nullptr) PQfinish(conn_);
    }

private:
    template <typename F>
    bool Each(const char* command, F f) {
        PGresult* r = PQexec(conn_, command);
        const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
        if (ok)
            for (int row = 0; row < PQntuples(r); ++row) f(r, row);
        PQclear(r);
        return ok;
    }
    static std::string Text(PGresult* r, int row, const char* column) {
        const int c = PQfnumber(r, column);
        return c < 0 ? std::string() : PQgetvalue(r, row, c);
    }
    static long Number(PGresult* r, int row, const char* column) { return std::atol(Text(r, row, column).c_str()); }

    std::string conninfo_;
    PGconn* conn_ = nullptr;
    long lastXacts_ = -1, lastWaitUs_ = 0, servers_ = 0, clients_ = 0;
    Clock::time_point lastAt_ = Clock::now();
};

// The desks split over `processes` event loops, one process each, forked once and kept
// for every phase, so that connections live on from one phase to the next. One process
// per core rather than one thread per core: libpq's SCRAM (thousands of HMACs per login)
// goes through OpenSSL, whose shared state makes two threads of one process log in
// slower than one (8.9 against 3.0 ms of CPU per login measured here).
class Fleet {
public:
    Fleet(std::vector<Desk>& desks, int processes) : all_(desks.size()) {
        answered_ = new (mmap(nullptr, sizeof(std::atomic<size_t>), PROT_READ | PROT_WRITE,
                              MAP_SHARED | MAP_ANONYMOUS, -1, 0)) std::atomic<size_t>(0);
        states_ = static_cast<StateCounts*>(mmap(nullptr, sizeof(StateCounts) * static_cast<size_t>(processes),
                                                 PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
        for (int k = 0; k < processes; ++k) new (&states_[k]) StateCounts{};
        processes_ = processes;
        std::fflush(nullptr);
        for (int k = 0; k < processes; ++k) {
            int down[2], up[2];
            // Close-on-exec: a pooler started later must not hold a worker's pipe open.
            if (pipe2(down, O_CLOEXEC) != 0 || pipe2(up, O_CLOEXEC) != 0) std::abort();
            const pid_t pid = fork();
            if (pid == 0) {
                close(down[1]);
                close(up[0]);
                for (const Worker& w : workers_) {  // the earlier processes' pipes: they must see their end
                    close(w.toWorker);
                    close(w.fromWorker);
                }
                std::vector<Desk*> slice;
                for (size_t i = static_cast<size_t>(k); i < desks.size(); i += static_cast<size_t>(processes))
                    slice.push_back(&desks[i]);
                g_states = &states_[k];
                Serve(slice, down[0], up[1]);
                for (Desk* d : slice) Drop(*d);
                _exit(0);
            }
            close(down[0]);
            close(up[1]);
            workers_.push_back({pid, down[1], up[0]});
        }
    }
    ~Fleet() {
        for (const Worker& w : workers_) {
            close(w.toWorker);
            close(w.fromWorker);
            waitpid(w.pid, nullptr, 0);
        }
    }

    // One phase on every process; returns the slowest loop's time (or -1). Every 5 s the
    // trace says how many desks have had an answer (when waiting for all), in which state
    // the desks are, and what the pooler's console shows.
    double Run(double seconds, double period, bool spread, bool untilAll, Stats* total, bool record) {
        const Phase phase{seconds, period, spread, untilAll, record};
        answered_->store(0);
        for (const Worker& w : workers_) WriteAll(w.toWorker, &phase, sizeof phase);
        std::atomic<bool> over{false};
        const auto start = Clock::now();
        std::thread tracer([&] {
            for (int tick = 1; !over.load(); ++tick) {
                std::this_thread::sleep_until(start + std::chrono::milliseconds(200 * tick));
                if (tick % 25 != 0 || over.load()) continue;
                size_t n[5] = {};
                for (int p = 0; p < processes_; ++p)
                    for (int k = 0; k < 5; ++k) n[k] += states_[p].n[k].load();
                std::string answered;
                if (untilAll) answered = std::to_string(answered_->load()) + " desks answered; ";
                const std::string pooler = console_ != nullptr ? console_->Summary() : "";
                if (console_ != nullptr) peakServers_ = std::max(peakServers_, console_->Servers());
                std::printf("  %5.1f s: %sdesks down %zu, waiting to log in %zu, logging in %zu, idle %zu, "
                            "counting %zu\n         %s\n",
                            0.2 * tick, answered.c_str(), n[0], n[1], n[2], n[3], n[4], pooler.c_str());
                std::fflush(stdout);
            }
        });
        if (untilAll)
            while (answered_->load() < all_ && Seconds(Clock::now() - start) <= seconds + 31)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        double worst = 0;
        for (const Worker& w : workers_) {
            double took = 0;
            long errors = 0;
            size_t n = 0;
            ReadAll(w.fromWorker, &took, sizeof took);
            ReadAll(w.fromWorker, &errors, sizeof errors);
            ReadAll(w.fromWorker, &n, sizeof n);
            std::vector<double> latencies(n), when(n);
            ReadAll(w.fromWorker, latencies.data(), n * sizeof(double));
            ReadAll(w.fromWorker, when.data(), n * sizeof(double));
            total->when.insert(total->when.end(), when.begin(), when.end());
            total->errors += errors;
            total->latencies.insert(total->latencies.end(), latencies.begin(), latencies.end());
            worst = (took < 0 || worst < 0) ? -1 : std::max(worst, took);
        }
        over.store(true);
        tracer.join();
        return worst;
    }

    void TraceConsole(Console* console) { console_ = console; }
    // The most server connections the console showed in any trace line so far.
    long PeakServers() const { return peakServers_; }

    // CPU seconds used by the desks' processes so far.
    double CpuUsed() const {
        double total = 0;
        for (const Worker& w : workers_) total += CpuSeconds(w.pid);
        return total;
    }

private:
    struct Phase {
        double seconds, period;
        bool spread, untilAll, record;
    };
    struct Worker {
        pid_t pid;
        int toWorker, fromWorker;
    };

    static void WriteAll(int fd, const void* data, size_t size) {
        const char* p = static_cast<const char*>(data);
        while (size > 0) {
            const ssize_t n = write(fd, p, size);
            if (n <= 0) std::abort();
            p += n;
            size -= static_cast<size_t>(n);
        }
    }
    static bool ReadAll(int fd, void* data, size_t size) {
        char* p = static_cast<char*>(data);
        while (size > 0) {
            const ssize_t n = read(fd, p, size);
            if (n <= 0) return false;
            p += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

    void Serve(std::vector<Desk*>& slice, int in, int out) {
        g_answered = answered_;
        for (Phase phase; ReadAll(in, &phase, sizeof phase);) {
            Stats stats;
            const double took = RunLoop(slice, all_, phase.seconds, phase.period, phase.spread, phase.untilAll,
                                        &stats, phase.record);
            const size_t n = stats.latencies.size();
            WriteAll(out, &took, sizeof took);
            WriteAll(out, &stats.errors, sizeof stats.errors);
            WriteAll(out, &n, sizeof n);
            WriteAll(out, stats.latencies.data(), n * sizeof(double));
            WriteAll(out, stats.when.data(), n * sizeof(double));
        }
    }

    size_t all_;
    std::atomic<size_t>* answered_;
    StateCounts* states_;
    int processes_ = 0;
    std::vector<Worker> workers_;
    Console* console_ = nullptr;
    long peakServers_ = 0;
};

// A process and its children (a server and its backends).
std::vector<pid_t> ProcessTree(pid_t root) {
    std::vector<pid_t> pids{root};
    if (DIR* proc = opendir("/proc")) {
        for (dirent* e; (e = readdir(proc)) != nullptr;) {
            const pid_t pid = std::atoi(e->d_name);
            if (pid <= 0) continue;
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string line;
            std::getline(stat, line);
            const size_t close = line.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(line.substr(close + 2));
            char state;
            pid_t parent = 0;
            rest >> state >> parent;
            if (parent == root) pids.push_back(pid);
        }
        closedir(proc);
    }
    return pids;
}

// A field of smaps_rollup (kB) summed over a process and its children: "Pss:" counts each
// shared page once in all, "Rss:" once per process that touched it (every backend's share
// of shared_buffers again).
long MemoryTreeKb(pid_t root, const char* field) {
    long total = 0;
    const size_t length = std::strlen(field);
    for (pid_t pid : ProcessTree(root)) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
        for (std::string line; std::getline(in, line);)
            if (line.compare(0, length, field) == 0) total += std::atol(line.c_str() + length);
    }
    return total;
}
long PssTreeKb(pid_t root) { return MemoryTreeKb(root, "Pss:"); }
long RssTreeKb(pid_t root) { return MemoryTreeKb(root, "Rss:"); }

pid_t PidFromFile(const std::string& path) {
    std::ifstream in(path);
    pid_t pid = 0;
    in >> pid;
    return pid;
}

// CPU seconds used so far by a process and its children that are still running.
double CpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i)
        if (i == 14 || i == 15) ticks += std::atof(field.c_str());
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double CpuTreeSeconds(pid_t root) {
    double total = 0;
    for (pid_t pid : ProcessTree(root)) total += CpuSeconds(pid);
    return total;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string Capture(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    return out;
}

std::string Base64(const unsigned char* data, size_t size) {
    std::string out(4 * ((size + 2) / 3) + 1, '\0');
    out.resize(static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data,
                                                   static_cast<int>(size))));
    return out;
}

// A SCRAM-SHA-256 verifier of `rounds` rounds for an ASCII password, in the form the server
// stores and accepts in ALTER ROLE ... PASSWORD.
std::string ScramVerifier(const std::string& password, int rounds) {
    unsigned char salt[16], salted[32], clientKey[32], storedKey[32], serverKey[32];
    unsigned int length = 0;
    if (RAND_bytes(salt, sizeof salt) != 1 ||
        PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, sizeof salt, rounds, EVP_sha256(),
                          sizeof salted, salted) != 1)
        std::abort();
    HMAC(EVP_sha256(), salted, sizeof salted, reinterpret_cast<const unsigned char*>("Client Key"), 10, clientKey, &length);
    EVP_Digest(clientKey, sizeof clientKey, storedKey, &length, EVP_sha256(), nullptr);
    HMAC(EVP_sha256(), salted, sizeof salted, reinterpret_cast<const unsigned char*>("Server Key"), 10, serverKey, &length);
    return "SCRAM-SHA-256$" + std::to_string(rounds) + ":" + Base64(salt, sizeof salt) + "$" +
           Base64(storedKey, sizeof storedKey) + ":" + Base64(serverKey, sizeof serverKey);
}

constexpr char kConsolePassword[] = "console-pw";
constexpr char kLookupPassword[] = "lookup-pw";

std::string Login(long customer) { return "cust" + std::to_string(customer); }
std::string Password(long customer) { return "pw-" + std::to_string(customer) + "-b3"; }

}  // namespace

int main(int argc, char** argv) {
    long records = 10000000, desksWanted = 10000, direct = 1000, poolCap = 0;
    double seconds = 60, period = 11;
    int processes = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    bool customers = false, authFile = false, clientLimit = true;
    int scramRounds = 0;
    long serverLifetime = -1, maxConnections = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : "0";
        if (a == "--customers") { customers = true; continue; }
        if (a == "--auth-file") { authFile = true; continue; }
        if (a == "--no-client-limit") { clientLimit = false; continue; }
        if (a == "--records") records = std::atol(v);
        else if (a == "--desks") desksWanted = std::atol(v);
        else if (a == "--seconds") seconds = std::atof(v);
        else if (a == "--period") period = std::atof(v);
        else if (a == "--direct") direct = std::atol(v);
        else if (a == "--processes") processes = std::max(1, std::atoi(v));
        else if (a == "--pool-cap") poolCap = std::atol(v);
        else if (a == "--scram-rounds") scramRounds = std::atoi(v);
        else if (a == "--server-lifetime") serverLifetime = std::atol(v);
        else if (a == "--max-connections") maxConnections = std::atol(v);
        else return std::fprintf(stderr, "unknown option %s\n", a.c_str()), 2;
        ++i;
    }
    // One descriptor per desk here and one per desk in the pooler (which inherits the
    // limit): raise the soft limit to the hard one and refuse a desk count that cannot fit.
    rlimit nofile{};
    getrlimit(RLIMIT_NOFILE, &nofile);
    nofile.rlim_cur = nofile.rlim_max;
    setrlimit(RLIMIT_NOFILE, &nofile);
    std::printf("open-file limit %lu; %ld desks in %d event-loop processes, %s\n", static_cast<unsigned long>(nofile.rlim_cur),
                desksWanted, processes, customers ? "one login per customer (row-level security)" : "one shared login");
    if (static_cast<unsigned long>(desksWanted + 200) > nofile.rlim_cur)
        return std::fprintf(stderr, "the open-file limit is below the desk count\n"), 1;
    // Other work on the machine's cores changes every figure: say how much there was.
    auto load = [] { std::printf("load: %s", Capture("uptime").c_str()); };
    load();

    PgCluster cluster;
    PgCluster::Options o;
    // A customer's pool may hold its connection and the reserve (max_user_connections in
    // all): room for every one of them and spare, so that the server never refuses the
    // pooler.
    long serverConns = std::max(direct, customers ? 1000L * ShippedPoolerSetting("max_user_connections") : 0L) + 100;
    if (maxConnections > 0) serverConns = maxConnections;
    o.confLines = {"max_connections = " + std::to_string(serverConns), "shared_buffers = 1GB",
                   "maintenance_work_mem = 512MB", "max_wal_size = 8GB", "checkpoint_timeout = 30min"};
    if (!cluster.Start(o)) return std::fprintf(stderr, "%s\n", cluster.ErrorText().c_str()), 1;
    cluster.CreateLogin("desk", "bench-pw");
    std::printf("server: max_connections %ld, shared memory %s\n", serverConns,
                cluster.Rows("SHOW shared_memory_size")[0][0].c_str());
    cluster.Exec("CREATE DATABASE bench OWNER desk");
    const std::string today = cluster.Rows("SELECT to_char(now(), 'YYYYMMDD')")[0][0];
    {
        std::string error, message;
        rdb::pg::ConnPtr c = rdb::pg::Connect(cluster.AdminUri("bench"), 60000, &error);
        if (!c || rdb::pg::EnsureSchema(c.get(), &message) == rdb::pg::InitResult::Failed)
            return std::fprintf(stderr, "%s%s\n", error.c_str(), message.c_str()), 1;
        const auto t = Clock::now();
        // The secondary indexes are dropped for the load and built again after it (the same
        // definitions): ten times faster than keeping them up to date row by row.
        const auto indexes = cluster.Rows(
            "SELECT indexdef FROM pg_indexes WHERE tablename = 'rst_inb' AND indexname <> 'rst_inb_pkey'", "bench");
        std::string dropIndexes, buildIndexes;
        for (const auto& row : indexes) {
            const std::string& def = row[0];
            const size_t on = def.find(" ON ");
            dropIndexes += "DROP INDEX " + def.substr(std::string("CREATE INDEX ").size(),
                                                      on - std::string("CREATE INDEX ").size()) + ";";
            buildIndexes += def + ";";
        }
        // 2,000 services of 1,000 customers; records spread over 100 days ending today.
        const std::string fill =
            dropIndexes +
            "INSERT INTO USER_INFO SELECT 'u' || g, 'customer ' || g, 'pw' FROM generate_series(1, 1000) g;"
            "INSERT INTO SERVICE_INFO (SVC_ID, SVC_NM, USER_ID, SVC_TYPE) SELECT g, 'svc ' || g, 'u' || ((g - 1) / 2 + 1), 1 "
            "FROM generate_series(1, 2000) g;"
            "INSERT INTO RST_INB (SVC_ID, USER_ID, RECV_PHONE, CALLER_ID, DIAL_DATE, DIAL_TIME, IS_CALLBACK, IS_PRINT) "
            "SELECT g % 2000 + 1, 'u' || ((g % 2000) / 2 + 1), '0212345678', '01012345678', "
            "to_char(now() - ((g / 2000) % 100) * interval '1 day', 'YYYYMMDD'), '093000', "
            "CASE WHEN g % 3 = 0 THEN '1' ELSE '0' END, CASE WHEN g % 7 = 0 THEN '1' ELSE '0' END "
            "FROM generate_series(1, " + std::to_string(records) + ") g;" +
            buildIndexes + "GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO desk;";
        // The load's dirty pages are written out before anything is timed, so that no
        // phase pays for a checkpoint the others do not.
        if (!rdb::pg::Command(c.get(), fill, &error) || !rdb::pg::Command(c.get(), "VACUUM ANALYZE", &error) ||
            !rdb::pg::Command(c.get(), "CHECKPOINT", &error))
            return std::fprintf(stderr, "%s\n", error.c_str()), 1;
        std::printf("%ld records over 2000 services of 1000 customers loaded in %.0f s\n", records,
                    Seconds(Clock::now() - t));
        if (customers) {
            const auto r = Clock::now();
            if (rdb::pg::LockDown(c.get(), &message) != rdb::pg::LockResult::Done)
                return std::fprintf(stderr, "%s\n", message.c_str()), 1;
            for (long k = 1; k <= 1000; ++k)
                if (!rdb::pg::AddCustomer(c.get(), "u" + std::to_string(k), Login(k), Password(k), &message))
                    return std::fprintf(stderr, "%s\n", message.c_str()), 1;
            std::printf("1000 customer logins under row-level security in %.0f s\n", Seconds(Clock::now() - r));
            if (scramRounds > 0) {
                // Only inside this throwaway cluster: every real login keeps the verifier
                // --add-customer stored.
                std::string alter;
                for (long k = 1; k <= 1000; ++k)
                    alter += "ALTER ROLE " + Login(k) + " PASSWORD '" + ScramVerifier(Password(k), scramRounds) + "';";
                if (!rdb::pg::Command(c.get(), alter, &error)) return std::fprintf(stderr, "%s\n", error.c_str()), 1;
                std::printf("customers' verifiers replaced by verifiers of %d rounds (the desks' key derivation)\n",
                            scramRounds);
            } else {
                std::printf("customers' verifiers as --add-customer stores them (full strength)\n");
            }
        }
    }
    auto countSql = [&](long svc) {
        rdb::Translation t;
        std::string error;
        rdb::TranslateToPostgres(sql::NewCountSql(std::to_string(svc), today, today, ""), &t, &error);
        return t.sql;
    };
    // What the transport sends: the statement's own limit, then the count, in one message.
    const std::string limit = "SELECT set_config('statement_timeout', '10000', true)";

    std::vector<std::string> logins{"desk"};
    if (customers && authFile)
        for (long k = 1; k <= 1000; ++k) logins.push_back(Login(k));
    std::vector<std::string> poolerLines{
        "max_client_conn = " + std::to_string(std::max<long>(desksWanted + 100, ShippedPoolerSetting("max_client_conn"))),
        "log_connections = 0", "log_disconnections = 0", "admin_users = console"};
    if (customers) {
        // The sample's sizing, as a site runs it.
        for (const char* key : {"default_pool_size", "min_pool_size", "reserve_pool_size", "reserve_pool_timeout",
                                "listen_backlog", "server_idle_timeout", "query_wait_timeout", "query_timeout",
                                "idle_transaction_timeout", "max_user_connections", "client_idle_timeout"})
            poolerLines.push_back(std::string(key) + " = " + std::to_string(ShippedPoolerSetting(key)));
        poolerLines.push_back("server_lifetime = " +
                              std::to_string(serverLifetime >= 0 ? serverLifetime : ShippedPoolerSetting("server_lifetime")));
        if (!authFile) {
            poolerLines.push_back("auth_user = pgbouncer_auth");
            poolerLines.push_back("auth_query = SELECT usename, passwd FROM pgbouncer.get_auth($1)");
        }
    } else {
        poolerLines.insert(poolerLines.end(), {"default_pool_size = 8", "listen_backlog = 4096"});
    }
    if (poolCap > 0) poolerLines.push_back("max_db_connections = " + std::to_string(poolCap));
    std::printf("pooler:");
    for (size_t k = 4; k < poolerLines.size(); ++k) std::printf("%s %s", k > 4 ? ";" : "", poolerLines[k].c_str());
    std::printf("%s\n", customers ? (authFile ? "; verifiers from its own file" : "") : "; verifiers from its own file");
    PgBouncerProcess pooler;
    if (!pooler.Start(cluster, logins, poolerLines, {{"console", kConsolePassword}, {"pgbouncer_auth", kLookupPassword}}))
        return std::fprintf(stderr, "%s\n", pooler.ErrorText().c_str()), 1;
    Console console;
    console.Open(pooler.Port(), "console", kConsolePassword);
    if (customers && !authFile) {
        // The look-up, installed as the README says once the pooler's port is known. With the
        // client limit it counts each login's desks at the console, as at a site orvanta-setup
        // set up (there over the pooler's socket; here over TCP as the bench's console user).
        const std::string where = clientLimit ? "host=127.0.0.1 port=" + std::to_string(pooler.Port()) +
                                                    " dbname=pgbouncer user=console password=" + kConsolePassword
                                              : "";
        const std::string psql = PgCluster::BinDir() + "/psql -X -q -v ON_ERROR_STOP=1 -v auth_password=\"'" +
                                 kLookupPassword + "'\" -v pooler_console=\"'" + where + "'\" -d '" +
                                 cluster.AdminUri("bench") + "' -f " ORVANTA_SOURCE_DIR "/deploy/pgbouncer-auth.sql 2>&1";
        if (std::system(psql.c_str()) != 0) return std::fprintf(stderr, "%s failed\n", psql.c_str()), 1;
        if (clientLimit)
            std::printf("the look-up counts each login's desks at the pooler's console (CONNECTION LIMIT %s)\n",
                        cluster.Rows("SELECT rolconnlimit FROM pg_roles WHERE rolname = '" + Login(1) + "'")[0][0].c_str());
    }
    const std::string poolerPort = std::to_string(pooler.Port());
    const pid_t serverPid = PidFromFile(cluster.DataDir() + "/postmaster.pid");

    // 1. pgbench, the floor: the same message (limit + count of a service), at the desks'
    // rate, through the same pooler, before the desks connect (the pooler takes one set of
    // clients, not two). With one shared login it has the desks' client count. With a login
    // per customer it runs as the desks are laid out: one pgbench per customer, logged in as
    // that customer and counting its two services at the rate of its desks, so that the
    // pooler holds one pool and one server connection per customer and every count waits
    // behind the customer's others as the desks' do. One client per customer rather than ten:
    // a pgbench client under a rate limit queues its customer's counts as that customer's
    // single server connection queues its desks' (lag included), and 1,000 logins instead of
    // 10,000 keep the floor's own cost off the two cores.
    Stats floor;
    Stats floorRun;  // the same counts from the moment pgbench sent them: without its own lag
    {
        std::string one = countSql(1);
        const std::string needle = "r.SVC_ID = 1 ";
        const size_t at = one.find(needle);
        if (at == std::string::npos) return std::fprintf(stderr, "unexpected count: %s\n", one.c_str()), 1;
        one.replace(at, needle.size(), "r.SVC_ID = :svc ");
        std::ofstream script(cluster.Dir() + "/count.sql");
        script << (customers ? "\\set svc random(:first, :first + 1)\n" : "\\set svc random(1, 2000)\n") << limit
               << " \\;\n" << one << "\n";
        script.close();
        const double rate = static_cast<double>(desksWanted) / period;
        const std::string pgbench = "timeout " + std::to_string(static_cast<int>(seconds) + 600) + " " +
                                    PgCluster::BinDir() + "/pgbench -n -h 127.0.0.1 -p " + poolerPort;
        std::string cmd = "cd " + cluster.Dir() + " && rm -f pgb.* pgbout.* && ";
        // Each client runs for SECONDS and a margin after its login: the logins of all the
        // processes do not end together, so only the SECONDS after the last one are timed.
        const double margin = customers ? 30 : 0;
        if (customers) {
            cmd += "for k in $(seq 1 1000); do PGPASSWORD=pw-$k-b3 " + pgbench + " -U cust$k -D first=$((2 * k - 1)) " +
                   "-c 1 -j 1 -R " + std::to_string(rate / 1000.0) + " -T " +
                   std::to_string(static_cast<int>(seconds + margin)) +
                   " -f count.sql -l --log-prefix=pgb.$k bench > pgbout.$k 2>&1 & done; wait; times; cat pgbout.*";
        } else {
            // -T would count the logins too: each client runs as many counts as a desk sends
            // in SECONDS (at least one), after every client has logged in.
            const long perClient = std::max(1L, static_cast<long>(std::ceil(seconds / period)));
            cmd += "PGPASSWORD=bench-pw " + pgbench + " -U desk -c " + std::to_string(desksWanted) + " -j " +
                   std::to_string(processes) + " -R " + std::to_string(rate) + " -t " + std::to_string(perClient) +
                   " -f count.sql -l --log-prefix=pgb bench 2>&1";
        }
        const auto before = Clock::now();
        std::string out;
        std::atomic<bool> finished{false};
        std::thread run([&] {
            out = Capture(cmd);
            finished.store(true);
        });
        // With a process per customer: the moment the pooler holds every customer's client.
        double from = 0, to = 1e300;
        while (customers && !finished.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            console.Summary();
            if (console.Clients() >= 1000) {
                from = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
                to = from + seconds;
                std::printf("pgbench: all 1000 customers logged in after %.1f s\n", Seconds(Clock::now() - before));
                break;
            }
        }
        run.join();
        // Log lines: client tx latency_us script_no time_epoch time_us schedule_lag_us, one
        // file per process.
        for (const std::string& name : Lines(Capture("cd " + cluster.Dir() + " && ls pgb.*[0-9]"))) {
            std::ifstream in(cluster.Dir() + "/" + name);
            for (std::string line; std::getline(in, line);) {
                long c, tx, us, sn, e, eu;
                if (std::sscanf(line.c_str(), "%ld %ld %ld %ld %ld %ld", &c, &tx, &us, &sn, &e, &eu) != 6) continue;
                const double end = static_cast<double>(e) + static_cast<double>(eu) / 1e6;
                long lag = 0;
                std::sscanf(line.c_str(), "%*d %*d %*d %*d %*d %*d %ld", &lag);
                if (end < from || end > to) continue;
                floor.latencies.push_back(static_cast<double>(us) / 1000.0);
                floorRun.latencies.push_back(static_cast<double>(us - lag) / 1000.0);
            }
        }
        long processed = 0, failed = 0, outputs = 0;
        int timesLine = 0;
        for (const std::string& line : Lines(out)) {
            // The shell's `times`: its own CPU, then its children's (the pgbench processes).
            int um = 0, sm = 0;
            float us = 0, ss = 0;
            if (customers && std::sscanf(line.c_str(), "%dm%fs %dm%fs", &um, &us, &sm, &ss) == 4 && ++timesLine == 2)
                std::printf("pgbench: the processes used %.1f s of CPU (user %.1f, system %.1f)\n",
                            60.0 * (um + sm) + us + ss, 60.0 * um + us, 60.0 * sm + ss);
            if (line.rfind("number of transactions actually processed:", 0) == 0) {
                processed += std::atol(line.c_str() + line.find(':') + 1);
                ++outputs;
            }
            if (line.rfind("number of failed transactions:", 0) == 0) failed += std::atol(line.c_str() + line.find(':') + 1);
            if (!customers && (line.rfind("initial connection time", 0) == 0 || line.rfind("tps =", 0) == 0))
                std::printf("pgbench: %s\n", line.c_str());
        }
        // A process that never logged in prints no count: its clients are errors too.
        floor.errors = failed + (customers ? 1000 - outputs : 1 - outputs);
        if (floor.latencies.empty()) std::printf("pgbench said:\n%s\n", out.substr(0, 4000).c_str());
        std::printf("pgbench: %d process(es), %ld counts in %.0f s, %zu timed%s\n", customers ? 1000 : 1, processed,
                    Seconds(Clock::now() - before), floor.latencies.size(),
                    customers ? (" (the " + std::to_string(static_cast<int>(seconds)) + " s after the last login)").c_str() : "");
        floor.Print("pgbench via pooler (floor)");
        floorRun.Print("  the same, from when sent");
    }
    // The desks' cold start finds no server connection the floor left behind, and the
    // server's CPU and memory are counted once the floor's backends have ended.
    if (!pooler.Restart()) return std::fprintf(stderr, "%s\n", pooler.ErrorText().c_str()), 1;
    console.Restarted();
    auto backendsEnded = [&] {
        for (int i = 0; i < 300 && std::atol(cluster.Rows("SELECT count(*) FROM pg_stat_activity WHERE backend_type = "
                                                          "'client backend'")[0][0].c_str()) > 1;
             ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    };
    backendsEnded();

    // 2. The desks log in (all at once, as after a power cut) and count.
    std::vector<Desk> desks(static_cast<size_t>(desksWanted));
    for (size_t i = 0; i < desks.size(); ++i) {
        const long svc = static_cast<long>(i % 2000) + 1;
        const long customer = (svc - 1) / 2 + 1;
        desks[i].index = i;
        desks[i].sql = limit + ";" + countSql(svc);
        desks[i].uri = customers ? "postgresql://" + Login(customer) + ":" + Password(customer) + "@127.0.0.1:" +
                                       poolerPort + "/bench"
                                 : "postgresql://desk:bench-pw@127.0.0.1:" + poolerPort + "/bench";
    }
    // The server without any customer backend: what each of them adds is measured against it.
    const long idleServerPssKb = PssTreeKb(serverPid);
    auto fleet = std::make_unique<Fleet>(desks, processes);
    fleet->TraceConsole(&console);
    // Where the logins' CPU time goes: this process (the desks' side of SCRAM), the pooler,
    // the server.
    auto cpu = [&] {
        return std::vector<double>{
            fleet->CpuUsed(), CpuSeconds(PidFromFile(pooler.Dir() + "/pgbouncer.pid")), CpuTreeSeconds(serverPid)};
    };
    auto cpuSince = [&](const std::vector<double>& before) {
        const std::vector<double> after = cpu();
        std::printf("  CPU used: desks %.1f s, pooler %.1f s, server %.1f s\n", after[0] - before[0],
                    after[1] - before[1], after[2] - before[2]);
    };
    {
        Stats login;
        const auto before = cpu();
        load();
        const double t = fleet->Run(600, period, false, true, &login, false);
        std::printf("%zu desks logged in through the pooler and answered in %.1f s (%ld errors)\n", desks.size(), t,
                    login.errors);
        cpuSince(before);
    }
    Stats steady;
    {
        const auto before = cpu();
        fleet->Run(seconds, period, true, false, &steady, true);
        cpuSince(before);
    }
    steady.PrintByInterval(10);
    steady.Print("desks via pooler");
    {
        const pid_t poolerPid = PidFromFile(pooler.Dir() + "/pgbouncer.pid");
        const long serverKb = PssTreeKb(serverPid), serverRssKb = RssTreeKb(serverPid);
        const long poolerKb = PssTreeKb(poolerPid), poolerRssKb = RssTreeKb(poolerPid);
        const long backends = std::atol(
            cluster.Rows("SELECT count(*) FROM pg_stat_activity WHERE backend_type = 'client backend'")[0][0].c_str());
        console.Summary();
        std::printf("connections: %ld desks logged in at the pooler, %ld server connections in its pools (at most "
                    "%ld in any trace line), %ld client backends at the server (max_connections %ld)\n",
                    console.Clients(), console.Servers(), fleet->PeakServers(), backends, serverConns);
        std::printf("memory with the desks connected: PostgreSQL %.0f MB proportional (%.0f MB resident summed over "
                    "its processes), pooler %.0f MB (%.0f MB resident); %.1f MB per client backend over the server "
                    "without them\n",
                    serverKb / 1024.0, serverRssKb / 1024.0, poolerKb / 1024.0, poolerRssKb / 1024.0,
                    backends > 0 ? static_cast<double>(serverKb - idleServerPssKb) / 1024.0 / static_cast<double>(backends)
                                 : 0.0);
    }
    floor.Print("pgbench via pooler (floor)");
    floorRun.Print("  the same, from when sent");
    std::printf("desks' p99 / pgbench's p99 = %.2f (%.2f against pgbench's from when sent)\n",
                steady.At(0.99) / std::max(0.001, floor.At(0.99)), steady.At(0.99) / std::max(0.001, floorRun.At(0.99)));

    // 3. The pooler restarts: every desk loses its connection, finds out when its next count
    // is due, and logs in again.
    {
        const auto t = Clock::now();
        if (!pooler.Restart()) return std::fprintf(stderr, "%s\n", pooler.ErrorText().c_str()), 1;
        backendsEnded();
        const double restartS = Seconds(Clock::now() - t);
        console.Restarted();
        Stats after;
        const auto before = cpu();
        load();
        const double back = fleet->Run(120, period, true, true, &after, false);
        cpuSince(before);
        std::printf("pooler restarted in %.1f s (its old server connections ended); every desk answered again within %.1f s after that, %.1f s from the "
                    "stop (%ld errors on the way)\n",
                    restartS, back, back + restartS, after.errors);
        load();
    }
    fleet.reset();
    pooler.Stop();

    // 4. Straight to the server.
    if (direct > 0) {
        std::vector<Desk> straight(static_cast<size_t>(direct));
        for (size_t i = 0; i < straight.size(); ++i) {
            straight[i] = desks[i % desks.size()];
            straight[i].conn = nullptr;
            straight[i].index = i;
            const std::string hostPort = "@127.0.0.1:" + std::to_string(cluster.Port()) + "/bench";
            const long customer = static_cast<long>(i % 2000) / 2 + 1;
            straight[i].uri = customers ? "postgresql://" + Login(customer) + ":" + Password(customer) + hostPort
                                        : "postgresql://desk:bench-pw" + hostPort;
        }
        Fleet directFleet(straight, processes);
        Stats login;
        const double t = directFleet.Run(600, period, false, true, &login, false);
        std::printf("%ld desks logged in straight to the server and answered in %.1f s (%ld errors)\n", direct, t,
                    login.errors);
        Stats ds;
        directFleet.Run(seconds, period, true, false, &ds, true);
        ds.Print("desks straight to server");
        std::printf("memory: PostgreSQL %.0f MB with %ld desk connections\n", PssTreeKb(serverPid) / 1024.0, direct);
    }
    return 0;
}
