// no_close_range: runs a program with close_range() failing with ENOSYS, as
// on Linux before 5.9 or under a seccomp filter that denies it.  The call
// has the same number in every Linux ABI, so the filter need not ask which.

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
	if (argc < 2) {
		std::fputs("usage: no_close_range program [argument ...]\n", stderr);
		return 2;
	}
#ifdef __NR_close_range
	struct sock_filter filter[] = {
	    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
	    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_close_range, 0, 1),
	    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
	    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
	};
	struct sock_fprog program = {sizeof filter / sizeof filter[0], filter};
	if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
	    prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
		std::perror("no_close_range: seccomp");
		return 2;
	}
	// Closes nothing even if it worked.
	if (syscall(__NR_close_range, ~0u, ~0u, 0u) == 0 || errno != ENOSYS) {
		std::fputs("no_close_range: close_range() still works\n", stderr);
		return 2;
	}
#endif
	execvp(argv[1], argv + 1);
	std::fprintf(stderr, "no_close_range: %s: %s\n", argv[1], std::strerror(errno));
	return 127;
}
