// Runs a command and kills it with SIGKILL just before its Nth system call
// that can change a file system, counted over all its threads, as a crash
// or a power cut would end it there:
//
//     kill_before_call N COMMAND [ARG]...
//
// Calls that only read leave the disk as it was, so killing before one of
// them is the same as killing before the next call that writes; only those
// that can write are counted. Exit status: 0 when the command was killed,
// 1 when it ended well before its Nth such call, 3 when it failed, 2 for a
// usage or tracing error.
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

bool opensForWriting(unsigned long long flags)
{
    return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

bool canWrite(const __ptrace_syscall_info &info)
{
    switch (info.entry.nr) {
    case SYS_openat:
        return opensForWriting(info.entry.args[2]);
    case SYS_open:
        return opensForWriting(info.entry.args[1]);
    case SYS_creat:
    case SYS_mkdir:
    case SYS_mkdirat:
    case SYS_link:
    case SYS_linkat:
    case SYS_symlink:
    case SYS_symlinkat:
    case SYS_rename:
    case SYS_renameat:
    case SYS_renameat2:
    case SYS_unlink:
    case SYS_unlinkat:
    case SYS_rmdir:
    case SYS_write:
    case SYS_writev:
    case SYS_pwrite64:
    case SYS_pwritev:
    case SYS_pwritev2:
    case SYS_copy_file_range:
    case SYS_sendfile:
    case SYS_fsync:
    case SYS_fdatasync:
    case SYS_sync_file_range:
    case SYS_syncfs:
    case SYS_ftruncate:
    case SYS_truncate:
    case SYS_fallocate:
    case SYS_fchown:
    case SYS_fchownat:
    case SYS_lchown:
    case SYS_chown:
    case SYS_fchmod:
    case SYS_fchmodat:
    case SYS_chmod:
    case SYS_fsetxattr:
    case SYS_setxattr:
    case SYS_lsetxattr:
    case SYS_fremovexattr:
    case SYS_removexattr:
    case SYS_lremovexattr:
    case SYS_utimensat:
    case SYS_close: // NFS and FUSE write back at the close
        return true;
    default:
        return false;
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3 || std::atol(argv[1]) < 1) {
        std::fprintf(stderr, "usage: %s N COMMAND [ARG]...\n", argv[0]);
        return 2;
    }
    const long target = std::atol(argv[1]);
    const pid_t child = ::fork();
    if (child == 0) {
        // Where tracing is not allowed (a container's seccomp policy), say
        // so rather than run untraced.
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            ::_exit(126);
        ::raise(SIGSTOP);
        ::execvp(argv[2], argv + 2);
        ::_exit(127);
    }
    int status = 0;
    const long options = PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACECLONE | PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK
        | PTRACE_O_EXITKILL;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFSTOPPED(status)
        || ::ptrace(PTRACE_SETOPTIONS, child, nullptr, options) != 0) {
        std::fprintf(stderr, "%s: this system does not let a program be traced\n", argv[0]);
        return 2;
    }
    ::ptrace(PTRACE_SYSCALL, child, nullptr, nullptr);

    long counted = 0;
    bool killed = false;
    int exitStatus = 0;
    for (;;) {
        const pid_t stopped = ::waitpid(-1, &status, __WALL);
        if (stopped < 0) {
            if (errno == EINTR)
                continue;
            break; // every traced thread is gone
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            if (stopped == child)
                exitStatus = status;
            continue;
        }
        if (!WIFSTOPPED(status))
            continue;
        const int signal = WSTOPSIG(status);
        if (signal == (SIGTRAP | 0x80)) {
            __ptrace_syscall_info info {};
            if (::ptrace(PTRACE_GET_SYSCALL_INFO, stopped, sizeof info, &info) > 0
                && info.op == PTRACE_SYSCALL_INFO_ENTRY && canWrite(info) && !killed && ++counted == target) {
                // Left stopped before its call, which it never makes: the
                // kill ends it there, and every other thread with it.
                ::kill(child, SIGKILL);
                killed = true;
                continue;
            }
        }
        // The program's own signals reach it; the tracing's stops (a new
        // thread's first SIGSTOP, the events) do not.
        const int deliver = signal == (SIGTRAP | 0x80) || signal == SIGTRAP || signal == SIGSTOP ? 0 : signal;
        ::ptrace(PTRACE_SYSCALL, stopped, nullptr, reinterpret_cast<void *>(static_cast<long>(deliver)));
    }
    if (killed)
        return 0;
    return WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == 0 ? 1 : 3;
}
