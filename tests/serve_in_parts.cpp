// serve_in_parts FILE MOUNTPOINT COMMAND [ARGUMENT...]
//
// Mounts on MOUNTPOINT a read-only file system holding one file, FILE's
// bytes under FILE's own name, that hands it over at most part_size bytes a
// read, as network and FUSE file systems may; runs COMMAND; unmounts when it
// ends, and exits with its status. Its files are opened with direct_io, so
// that each read of a program reaches this file system: through the page
// cache the kernel would gather the parts into whole pages first. Run it in
// a mount namespace of its own (unshare --mount --fork --kill-child): if it
// is killed, the mount ends with the namespace.
#define FUSE_USE_VERSION 31
#include <fuse.h>
#include <fuse_lowlevel.h>
#include <signal.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr size_t part_size = 100;

std::string name, bytes;
const char *mountpoint;

int get_attributes(const char *path, struct stat *st, fuse_file_info *)
{
	*st = {};
	if (strcmp(path, "/") == 0) {
		st->st_mode = S_IFDIR | 0555;
		st->st_nlink = 2;
		return 0;
	}
	if (path + 1 != name)
		return -ENOENT;
	st->st_mode = S_IFREG | 0444;
	st->st_nlink = 1;
	st->st_size = static_cast<off_t>(bytes.size());
	return 0;
}

int open_file(const char *path, fuse_file_info *fi)
{
	if (path + 1 != name)
		return -ENOENT;
	if ((fi->flags & O_ACCMODE) != O_RDONLY)
		return -EROFS;
	fi->direct_io = 1;
	return 0;
}

int read_part(const char *, char *buffer, size_t size, off_t offset, fuse_file_info *)
{
	if (offset < 0 || static_cast<size_t>(offset) >= bytes.size())
		return 0;
	size_t n = std::min({size, part_size, bytes.size() - static_cast<size_t>(offset)});
	memcpy(buffer, bytes.data() + offset, n);
	return static_cast<int>(n);
}

// The command has ended: unmounting aborts the connection, which ends the
// loop wherever it waits, even before it started.
void on_child_end(int)
{
	int saved = errno;
	umount2(mountpoint, MNT_DETACH);
	errno = saved;
}

}  // namespace

int main(int argc, char **argv)
{
	if (argc < 4) {
		fprintf(stderr, "usage: serve_in_parts FILE MOUNTPOINT COMMAND [ARGUMENT...]\n");
		return 2;
	}
	{
		std::ifstream in(argv[1], std::ios::binary);
		bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
		if (!in.is_open() || in.bad()) {
			fprintf(stderr, "serve_in_parts: cannot read %s\n", argv[1]);
			return 2;
		}
	}
	name = strrchr(argv[1], '/') ? strrchr(argv[1], '/') + 1 : argv[1];
	mountpoint = argv[2];

	fuse_operations operations = {};
	operations.getattr = get_attributes;
	operations.open = open_file;
	operations.read = read_part;
	char program_name[] = "serve_in_parts";
	char *fuse_argv[] = {program_name, nullptr};
	fuse_args args = FUSE_ARGS_INIT(1, fuse_argv);
	fuse *fs = fuse_new(&args, &operations, sizeof operations, nullptr);
	if (!fs || fuse_mount(fs, mountpoint) != 0) {
		fprintf(stderr, "serve_in_parts: FUSE refused to mount on %s\n", mountpoint);
		return 2;
	}

	struct sigaction action = {};
	action.sa_handler = on_child_end;
	sigaction(SIGCHLD, &action, nullptr);
	pid_t child = fork();
	if (child == 0) {
		prctl(PR_SET_PDEATHSIG, SIGKILL);
		close(fuse_session_fd(fuse_get_session(fs)));
		execvp(argv[3], argv + 3);
		fprintf(stderr, "serve_in_parts: cannot run %s: %s\n", argv[3], strerror(errno));
		_exit(127);
	}
	if (child < 0) {
		fprintf(stderr, "serve_in_parts: cannot fork: %s\n", strerror(errno));
		umount2(mountpoint, MNT_DETACH);
		return 2;
	}
	int loop = fuse_loop(fs);
	// Ended by the command's end, or by a failure with the command still running.
	kill(child, SIGKILL);
	int status = 0;
	waitpid(child, &status, 0);
	umount2(mountpoint, MNT_DETACH);
	fuse_destroy(fs);
	if (loop != 0) {
		fprintf(stderr, "serve_in_parts: the file system's loop failed: %s\n", strerror(loop < 0 ? -loop : loop));
		return 2;
	}
	return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
