// Every declared native method, from the table generated from the Java declarations: first
// with valid arguments, then each argument position with each hostile value of its kind
// while the others stay valid. A method that its library does not export yet is reported,
// and fails once every export of that library is required. Then the soak: many mixed calls
// in one process, after which the open handles and the engine's matrices are where they
// started, and the libraries hold no more heap blocks than before (a deleted matrix's cell
// serves the next one).
#include "tests/sweep/harness.h"

#include "standin/control.h"

#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>

namespace sweep {
namespace {

Session* session = nullptr;

// The session (its matrix, its scratch folder as the current one, its guards on the system
// calls) lasts as long as the suite that uses it: other suites may share the program.
class SuiteWithSession : public ::testing::Test {
public:
    static void SetUpTestSuite() { session = new Session; }
    static void TearDownTestSuite() {
        delete session;
        session = nullptr;
    }
};

std::string caseName(const Method& method, const Session::Case& c) {
    const size_t p = c.position;
    const std::string name = p < method.parameterNames.size() ? method.parameterNames[p] : "#" + std::to_string(p + 1);
    return "argument " + std::to_string(p + 1) + " (" + name + ") = " + c.arguments[p].label;
}

class Sweep : public SuiteWithSession, public ::testing::WithParamInterface<size_t> {
protected:
    const Method& method() const { return declaredMethods()[GetParam()]; }
};

TEST_P(Sweep, EveryArgumentPositionWithHostileValues) {
    const Method& m = method();
    if (exportOf(m) == nullptr) {
        if (allExportsRequired(m)) FAIL() << m.exportName() << " is declared and not exported";
        GTEST_SKIP() << m.exportName() << " is not exported yet";
    }
    const std::string refused = session->refusal(m);
    ASSERT_EQ(refused, "") << m.name << " is not run";

    jnihost::Host host;
    const std::vector<Value> valid = session->validArguments(host, m);
    // The valid call is what shows the method working at all: refusing it is a fault of the
    // sweep's set-up (a name that is a real service's, a manager that cannot be asked).
    const std::string validRefused = session->refusal(m, valid);
    if (!validRefused.empty()) {
        ADD_FAILURE() << m.name << " was not called with its valid arguments: " << validRefused;
    } else {
        const bool ownService = session->prepare(m, valid);
        const Outcome outcome = session->call(host, m, valid, Expect::policy, "valid arguments");
        if (ownService) {
            // A start from stopped, a stop from running: each succeeds and leaves the state it asks for.
            EXPECT_FALSE(outcome.raised) << m.name << " of the tests' own service raised";
            const ServiceState reached =
                m.policy.ownServiceBefore == ServiceState::stopped ? ServiceState::running : ServiceState::stopped;
            EXPECT_TRUE(session->ownServiceState() == reached) << m.name << " of the tests' own service";
        }
    }
    for (const Session::Case& c : session->hostileCases(host, m)) {
        const std::string name = caseName(m, c);
        const std::string why = session->refusal(m, c.arguments);
        if (!why.empty()) {
            std::printf("  %s %s: not called: %s\n", m.name.c_str(), name.c_str(), why.c_str());
            continue;
        }
        session->call(host, m, c.arguments, c.expect, name);
        if (HasFatalFailure()) return;
    }
}

std::string testName(const ::testing::TestParamInfo<size_t>& info) {
    const Method& m = declaredMethods()[info.param];
    // Overloads are told apart by their parameter kinds.
    int overloads = 0;
    for (const Method& other : declaredMethods()) overloads += other.className == m.className && other.name == m.name;
    return overloads > 1 ? m.name + "_" + m.parameters : m.name;
}

std::vector<size_t> everyMethod() {
    std::vector<size_t> indices;
    for (size_t i = 0; i < declaredMethods().size(); ++i) indices.push_back(i);
    return indices;
}

INSTANTIATE_TEST_SUITE_P(Declared, Sweep, ::testing::ValuesIn(everyMethod()), testName);

// The list of what is missing, once, per library.
TEST(SweepExports, DeclaredMethodsNotExportedYet) {
    std::map<std::string, std::vector<std::string>> missing;
    std::map<std::string, int> declared;
    for (const Method& m : declaredMethods()) {
        ++declared[m.className];
        if (exportOf(m) == nullptr) missing[m.className].push_back(m.name);
    }
    for (const auto& [cls, names] : missing) {
        std::printf("%s: %zu of %d declared methods not exported yet:", cls.c_str(), names.size(), declared[cls]);
        for (const std::string& name : names) std::printf(" %s", name.c_str());
        std::printf("\n");
    }
    for (const Method& m : declaredMethods())
        if (exportOf(m) == nullptr && allExportsRequired(m)) ADD_FAILURE() << m.exportName() << " is not exported";
}

// --- Soak ----------------------------------------------------------------------------------------

// KX_SOAK_CALLS sets the number of calls; without it the soak makes up to 100,000 calls and
// stops after 3 seconds (the test command's short run).
long long soakCalls() {
    const char* text = std::getenv("KX_SOAK_CALLS");
    return text != nullptr ? std::atoll(text) : 100000;
}
double soakSeconds() { return std::getenv("KX_SOAK_CALLS") != nullptr ? 1e9 : 3.0; }

class Soak : public SuiteWithSession {};

// Disabled in the sweep's own run; the soak_tests entry runs it.
TEST_F(Soak, DISABLED_MixedCallsLeaveHandlesHeapAndMatricesWhereTheyStarted) {
    std::vector<const Method*> methods;
    for (const Method& m : declaredMethods())
        if (exportOf(m) != nullptr && session->refusal(m).empty()) methods.push_back(&m);
    ASSERT_FALSE(methods.empty());

    HeapCount heap;
    // Without a watched allocator the heap check below would compare 0 with 0.
    ASSERT_TRUE(heap.watchesEveryLibrary()) << "no allocator import of a library found to watch: " << heap.unwatched();
    std::mt19937 random(20261212);
    std::unique_ptr<jnihost::Host> host;
    std::map<const Method*, std::vector<Session::Case>> cases;
    long long calls = 0, refused = 0;
    // Per method: its calls and the time they took (Wine answers some calls, such as those of
    // the service manager, in tens of milliseconds, and these set the pace).
    std::map<const Method*, std::pair<long long, double>> spent;

    // One call of a method chosen at random: valid arguments two times in three, else one
    // hostile argument. A fresh host every 500 calls, as threads come and go in a JVM.
    auto oneCall = [&](const Method& m, bool hostile) {
        std::vector<Value> arguments;
        Expect expect = Expect::policy;
        if (hostile && m.parameters.empty()) hostile = false;  // nothing to be hostile with
        if (hostile) {
            if (m.policy.consumesMatrix) {
                const std::vector<Session::Case> fresh = session->hostileCases(*host, m);
                const Session::Case& c = fresh[random() % fresh.size()];
                arguments = c.arguments;
                expect = c.expect;
            } else {
                std::vector<Session::Case>& all = cases[&m];
                if (all.empty()) all = session->hostileCases(*host, m);
                const Session::Case& c = all[random() % all.size()];
                arguments = c.arguments;
                expect = c.expect;
            }
            for (const Value& v : arguments)
                if (v.isNull) expect = Expect::nullPointer;
        } else {
            arguments = session->validArguments(*host, m);
        }
        if (!session->refusal(m, arguments).empty()) {
            ++refused;
            return;
        }
        const auto before = std::chrono::steady_clock::now();
        session->call(*host, m, arguments, expect, hostile ? "soak, one hostile argument" : "soak, valid");
        ++spent[&m].first;
        spent[&m].second += std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
        ++calls;
    };
    auto freshHost = [&] {
        cases.clear();
        host = std::make_unique<jnihost::Host>();
    };

    // Warm up: each method once, so that what the libraries' runtime sets up once is in place.
    freshHost();
    for (const Method* m : methods) oneCall(*m, false);
    calls = refused = 0;
    spent.clear();

    const int handlesBefore = openHandles();
    const long long blocksBefore = heap.live();
    const int matricesBefore = standinLiveMatrices();
    const int deletesBefore = standinCallCount(2);
    const long long target = soakCalls();
    const auto start = std::chrono::steady_clock::now();
    const double budget = soakSeconds();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    for (long long i = 0; calls < target && !HasFailure(); ++i) {
        if (i % 500 == 0) {
            if (elapsed() > budget) break;
            freshHost();
        }
        oneCall(*methods[random() % methods.size()], random() % 3 == 0);
    }
    const double seconds = elapsed();
    host.reset();

    EXPECT_EQ(openHandles(), handlesBefore) << "open handles";
    // Nothing stays: a deleted matrix's cell in KXMedia's table serves the next matrix.
    const long long deleted = standinCallCount(2) - deletesBefore;
    EXPECT_GT(deleted, 0) << "the soak deleted no matrix";
    EXPECT_EQ(heap.live(), blocksBefore) << "heap blocks of the libraries after " << deleted << " deletes";
    EXPECT_EQ(standinLiveMatrices(), matricesBefore) << "the engine's matrices";
    std::printf("soak: %lld calls over %zu methods in %.1f s: %.0f calls/s (%lld not made: not the tests' service)\n",
                calls, methods.size(), seconds, calls / seconds, refused);
    std::printf("soak: %lld matrices deleted, %lld heap blocks more than before\n", deleted,
                heap.live() - blocksBefore);
    std::vector<std::pair<double, const Method*>> slowest;
    for (const auto& [m, figures] : spent) slowest.emplace_back(figures.second, m);
    std::sort(slowest.rbegin(), slowest.rend());
    long long restCalls = calls;
    double restTime = seconds;
    for (size_t i = 0; i < slowest.size() && i < 5; ++i) {
        const auto& [time, m] = slowest[i];
        std::printf("soak:   %-32s %6lld calls, %5.1f s (%2.0f%% of the time), %8.3f ms a call\n", m->name.c_str(),
                    spent[m].first, time, 100 * time / seconds, 1000 * time / spent[m].first);
        restCalls -= spent[m].first;
        restTime -= time;
    }
    std::printf("soak:   the other methods: %lld calls in %.1f s, %.0f calls/s\n", restCalls, restTime,
                restCalls / restTime);
    RecordProperty("calls", std::to_string(calls));
    RecordProperty("calls_per_second", std::to_string(static_cast<long long>(calls / seconds)));
}

}  // namespace
}  // namespace sweep
