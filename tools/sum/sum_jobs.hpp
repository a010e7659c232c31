// SPDX-License-Identifier: MIT
// orvik-sum's jobs: tasks that worker threads run while the caller goes on,
// handed back to the caller in the order it gave them, so that what it
// writes of each comes out as if it had run them one after the other.
//
// The caller fills the next free slot of a ring of `window` tasks,
// submits it, and takes the oldest back once it is done: at most `window`
// tasks wait, run or wait for their turn at any time, so memory stays
// bounded however many tasks pass. A task runs on a worker, or on the
// caller's thread when it takes the task back (a task that must: one that
// reads the caller's standard input), or not at all (a task whose result
// is known when it is given). With no worker every task runs on the
// caller's thread, in order, when it is taken back: one pass, as without
// jobs.
//
// Only the caller's thread calls these functions; a worker touches only
// the task it runs, which the caller leaves alone from submission until it
// has taken it back. A task of a small file takes a few microseconds, as
// long as putting a thread to sleep and waking it: so a thread that finds
// nothing to do looks again for a while before it sleeps, and a thread
// that finds a sleeper to wake is rare while the work flows.
#ifndef TOOLS_SUM_JOBS_HPP
#define TOOLS_SUM_JOBS_HPP

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

// Runs one task. stop is set when the caller gives up the tasks that are
// left: a long task may then end early, its result never looked at.
typedef void sum_job_func(void *task, const std::atomic<bool> *stop);

// Where a task runs.
enum sum_job_place {
  SUM_JOB_WORKER = 0,  // on a worker, or on the caller's thread without one
  SUM_JOB_CALLER = 1,  // on the caller's thread, when it is taken back
  SUM_JOB_DONE = 2,    // nowhere: its result is known
};

struct sum_jobs {
  sum_job_func *work;
  unsigned window;              // slots in the ring
  size_t slot_size;             // bytes of one task
  unsigned char *slots;         // window tasks of slot_size bytes
  // Per slot: the task's number (modulo 2^30) and its state, in one word
  // that a worker changes only if it still holds the task it claimed.
  std::atomic<uint32_t> *tags;
  uint64_t oldest;              // the oldest task not taken back
  std::atomic<uint64_t> submitted;  // tasks submitted
  std::atomic<uint64_t> claimed;    // tasks a worker has looked at
  std::atomic<uint32_t> events;     // changes when a worker may find work
  std::atomic<bool> stop;           // the tasks left are given up
  std::thread *workers;
  unsigned nworkers;
};

// Starts up to `workers` threads (0: none) for tasks of slot_size bytes,
// with a ring of `window` slots (1 to 2^29). Starting fewer threads than
// asked for, as the system may allow, only takes longer.
void sum_jobs_init(sum_jobs *j, unsigned workers, unsigned window, size_t slot_size,
                   sum_job_func *work);
// Gives up the tasks that are left, lets every worker end, and releases
// what init took. The tasks still in the ring are not taken back.
void sum_jobs_clear(sum_jobs *j);

// Whether every slot holds a task not yet taken back, or none does.
bool sum_jobs_full(const sum_jobs *j);
bool sum_jobs_empty(const sum_jobs *j);
// The free slot the next task is written to; the ring is not full.
void *sum_jobs_next(sum_jobs *j);
// Submits the task written to sum_jobs_next.
void sum_jobs_submit(sum_jobs *j, sum_job_place place);
// The oldest task not taken back, once it has run; the ring is not empty.
// Its slot stays the caller's until sum_jobs_pop.
void *sum_jobs_oldest(sum_jobs *j);
// Frees the oldest task's slot.
void sum_jobs_pop(sum_jobs *j);

// The processors this process may run on (its affinity mask), at least 1.
unsigned sum_jobs_processors();

#endif
