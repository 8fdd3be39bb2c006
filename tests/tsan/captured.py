"""The workers' error lines, captured from file descriptor 2 and checked, so
that a passing run prints nothing but its summary. ThreadSanitizer's own
reports must go elsewhere (scripts/test.sh sets log_path=stdout): one
written into the capture while the process halts would be lost."""

import contextlib
import os
import sys
import tempfile


@contextlib.contextmanager
def expected_stderr(*allowed):
    """Runs the block with standard error captured; afterwards every captured
    line must be one of `allowed`, and there must be at least one."""
    sys.stderr.flush()
    saved = os.dup(2)
    with tempfile.TemporaryFile() as f:
        os.dup2(f.fileno(), 2)
        try:
            yield
        finally:
            os.dup2(saved, 2)
            os.close(saved)
        f.seek(0)
        lines = f.read().decode(errors="replace").splitlines()
    unexpected = [line for line in lines if line not in allowed]
    assert lines and not unexpected, f"standard error: {lines}, expected lines among {allowed}"
