"""oriselle inside Dask: a chunked dask.array through i_from_v and
singlediode, and measured curves partitioned by curve through fit_curves on
a local cluster of two workers, each giving what the whole computation
gives in one call."""
import contextlib
import os

import numpy as np
import pytest

import oriselle

da = pytest.importorskip("dask.array")
dd = pytest.importorskip("dask.dataframe")
pd = pytest.importorskip("pandas")
distributed = pytest.importorskip("dask.distributed")

DEVICE = (6.0, 1e-9, 0.3, 300.0, 1.6)
CURVE_SET = os.path.join(os.path.dirname(__file__), "..", "..", "docs", "translation-set.csv")


@pytest.fixture(scope="module")
def client():
    """A client of a local cluster of two workers, in processes of their own
    where this machine can start them, else in threads of this one; closed
    however the tests end."""
    with contextlib.ExitStack() as stack:
        options = dict(n_workers=2, threads_per_worker=1, dashboard_address=None)
        try:
            cluster = stack.enter_context(distributed.LocalCluster(processes=True, **options))
        except Exception:  # no worker processes here (a sandbox): threads show the same partitioning
            cluster = stack.enter_context(distributed.LocalCluster(processes=False, **options))
        yield stack.enter_context(distributed.Client(cluster))


def test_a_chunked_array_gives_the_bits_of_one_call(client):
    V = np.linspace(-5, 45, 30_001)
    chunked = da.from_array(V, chunks=7_000)
    # A Python function around the module's: worker processes receive it
    # pickled, and the module's own functions do not pickle.
    I = da.map_blocks(lambda v: oriselle.i_from_v(v, *DEVICE), chunked, dtype=float).compute()
    assert np.array_equal(I, oriselle.i_from_v(V, *DEVICE))
    rng = np.random.default_rng(3)
    IL = da.from_array(rng.uniform(1, 10, 10_000), chunks=2_500)
    pmp = da.map_blocks(lambda il: oriselle.singlediode(il, *DEVICE[1:])["p_mp"], IL, dtype=float)
    assert np.array_equal(pmp.compute(), oriselle.singlediode(IL.compute(), *DEVICE[1:])["p_mp"])


def test_curves_partitioned_by_curve_fit_as_in_one_call(client):
    assert len(client.scheduler_info()["workers"]) == 2
    frame = pd.read_csv(CURVE_SET)
    whole = pd.DataFrame(oriselle.fit_curves(frame, 36))
    # The curve as the index: Dask keeps the rows of one curve in one partition.
    parts = dd.from_pandas(frame.set_index("curve"), npartitions=3)
    assert parts.npartitions > 1

    def fit(part):
        return pd.DataFrame(oriselle.fit_curves(part.reset_index(), 36))

    meta = fit(frame.set_index("curve").iloc[:0])
    fits = parts.map_partitions(fit, meta=meta).compute()
    fits = fits.set_index("curve").loc[whole["curve"]].reset_index()
    pd.testing.assert_frame_equal(fits.drop(columns=["warnings"]), whole.drop(columns=["warnings"]))
