// SPDX-License-Identifier: MIT
// orvik-sum's jobs, with standard C++ threads and atomics; see
// sum_jobs.hpp.
#include "sum/sum_jobs.hpp"

#include <sched.h>

#include <cassert>
#include <chrono>
#include <cstdlib>
#include <new>
#include <system_error>

#include "common/misc.hpp"

namespace {

// The states of a task in its slot's tag.
enum sum_job_state : uint32_t {
  JOB_QUEUED = 0,   // for a worker
  JOB_CALLER = 1,   // for the caller's thread
  JOB_RUNNING = 2,  // on a worker
  JOB_DONE = 3,     // its result is in its slot
};

// A slot's tag: the task's number, modulo 2^30, and its state. The ring
// holds fewer than 2^29 tasks, so no two tasks in it share a tag.
uint32_t tag_of(uint64_t index, sum_job_state state) {
  return (uint32_t(index) & 0x3fffffffu) << 2 | state;
}

unsigned char *slot_of(const sum_jobs *j, uint64_t index) {
  return j->slots + size_t(index % j->window) * j->slot_size;
}

std::atomic<uint32_t> &tag_at(const sum_jobs *j, uint64_t index) { return j->tags[index % j->window]; }

// How long a thread that finds nothing to do keeps looking before it
// sleeps: several tasks of small files, far less than a large one.
constexpr std::chrono::microseconds LOOK_FOR = std::chrono::microseconds(50);

// Returns once word no longer holds old (or, with stop, once stop is set):
// looking again for a while, giving the processor away between looks,
// then asleep until the word is changed and its waiters notified.
void wait_for_change(const std::atomic<uint32_t> &word, uint32_t old, const std::atomic<bool> *stop) {
  const auto start = std::chrono::steady_clock::now();
  for (unsigned looks = 0; word.load(std::memory_order_acquire) == old; looks++) {
    if (stop && stop->load(std::memory_order_acquire)) return;
    if (looks < 64) continue;
    if (std::chrono::steady_clock::now() - start > LOOK_FOR) {
      word.wait(old, std::memory_order_acquire);
      return;
    }
    std::this_thread::yield();
  }
}

// A worker: claims the tasks one after the other, in the order given, runs
// those meant for a worker, and marks them done, until stopped.
void worker_loop(sum_jobs *j) {
  for (;;) {
    // Read before looking for work, so that a task submitted after the
    // look changes it and the wait below returns.
    const uint32_t seen = j->events.load(std::memory_order_acquire);
    if (j->stop.load(std::memory_order_acquire)) return;
    uint64_t c = j->claimed.load(std::memory_order_relaxed);
    if (c == j->submitted.load(std::memory_order_acquire)) {
      wait_for_change(j->events, seen, &j->stop);
      continue;
    }
    if (!j->claimed.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel,
                                          std::memory_order_relaxed))
      continue;
    // Only a task for a worker is run, and only while its slot still holds
    // it: the caller runs its own, and may have taken them back and given
    // the slot to a later task.
    std::atomic<uint32_t> &tag = tag_at(j, c);
    uint32_t queued = tag_of(c, JOB_QUEUED);
    if (!tag.compare_exchange_strong(queued, tag_of(c, JOB_RUNNING), std::memory_order_acq_rel,
                                     std::memory_order_relaxed))
      continue;
    j->work(slot_of(j, c), &j->stop);
    tag.store(tag_of(c, JOB_DONE), std::memory_order_release);
    tag.notify_one();
  }
}

}  // namespace

void sum_jobs_init(sum_jobs *j, unsigned workers, unsigned window, size_t slot_size,
                   sum_job_func *work) {
  assert(window >= 1 && window < (1u << 29) && slot_size >= 1);
  j->work = work;
  j->window = window;
  j->slot_size = slot_size;
  j->slots = static_cast<unsigned char *>(xalloc(size_t(window) * slot_size));
  j->tags = static_cast<std::atomic<uint32_t> *>(xalloc(sizeof(std::atomic<uint32_t>) * window));
  for (unsigned i = 0; i < window; i++) new (&j->tags[i]) std::atomic<uint32_t>(0);
  j->oldest = 0;
  j->submitted.store(0, std::memory_order_relaxed);
  j->claimed.store(0, std::memory_order_relaxed);
  j->events.store(0, std::memory_order_relaxed);
  j->stop.store(false, std::memory_order_relaxed);
  j->nworkers = 0;
  j->workers = nullptr;
  if (workers == 0) return;
  j->workers = static_cast<std::thread *>(xalloc(sizeof(std::thread) * workers));
  for (unsigned i = 0; i < workers; i++) {
    // A thread the system refuses to start leaves the work to the others,
    // and with none started to the caller's thread.
    try {
      new (&j->workers[i]) std::thread(worker_loop, j);
    } catch (const std::system_error &) {
      break;
    }
    j->nworkers++;
  }
}

void sum_jobs_clear(sum_jobs *j) {
  j->stop.store(true, std::memory_order_release);
  j->events.fetch_add(1, std::memory_order_release);
  j->events.notify_all();
  for (unsigned i = 0; i < j->nworkers; i++) {
    j->workers[i].join();
    j->workers[i].~thread();
  }
  std::free(j->workers);
  for (unsigned i = 0; i < j->window; i++) j->tags[i].~atomic();
  std::free(j->tags);
  std::free(j->slots);
}

bool sum_jobs_full(const sum_jobs *j) {
  return j->submitted.load(std::memory_order_relaxed) - j->oldest == j->window;
}

bool sum_jobs_empty(const sum_jobs *j) { return j->submitted.load(std::memory_order_relaxed) == j->oldest; }

void *sum_jobs_next(sum_jobs *j) {
  assert(!sum_jobs_full(j));
  return slot_of(j, j->submitted.load(std::memory_order_relaxed));
}

void sum_jobs_submit(sum_jobs *j, sum_job_place place) {
  assert(!sum_jobs_full(j));
  const uint64_t index = j->submitted.load(std::memory_order_relaxed);
  // Without workers the caller runs every task itself.
  const bool queued = place == SUM_JOB_WORKER && j->nworkers;
  const sum_job_state state = place == SUM_JOB_DONE ? JOB_DONE : queued ? JOB_QUEUED : JOB_CALLER;
  tag_at(j, index).store(tag_of(index, state), std::memory_order_relaxed);
  // The task and its tag are the workers' from here.
  j->submitted.store(index + 1, std::memory_order_release);
  if (queued) {
    j->events.fetch_add(1, std::memory_order_release);
    j->events.notify_one();
  }
}

void *sum_jobs_oldest(sum_jobs *j) {
  assert(!sum_jobs_empty(j));
  void *task = slot_of(j, j->oldest);
  std::atomic<uint32_t> &tag = tag_at(j, j->oldest);
  for (;;) {
    const uint32_t t = tag.load(std::memory_order_acquire);
    if (t == tag_of(j->oldest, JOB_DONE)) return task;
    if (t == tag_of(j->oldest, JOB_CALLER)) {
      // No worker runs it: a worker that claims it leaves it be.
      j->work(task, &j->stop);
      tag.store(tag_of(j->oldest, JOB_DONE), std::memory_order_relaxed);
      return task;
    }
    // Queued or running: a worker has it, or one that is awake will.
    wait_for_change(tag, t, nullptr);
  }
}

void sum_jobs_pop(sum_jobs *j) {
  assert(!sum_jobs_empty(j));
  j->oldest++;
}

unsigned sum_jobs_processors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int n = CPU_COUNT(&set);
  return n > 0 ? unsigned(n) : 1;
}
