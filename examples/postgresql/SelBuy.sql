SELECT EmpNo, Nm, Pwd FROM Actor WHERE EmpNo > 0
