"""Runs pytest with the given arguments; exits 77 (skipped for CTest) when pytest is not installed."""
import sys

try:
    import pytest
except ImportError:
    print("pytest is not installed for", sys.executable, "(Debian: python3-pytest); skipping")
    sys.exit(77)

sys.exit(pytest.main(sys.argv[1:]))
